/*
 * Checks the plain-text error report of AppErrorInfo::collect() line by line. The tests split the
 * report at its line breaks and address lines by index, so adding or moving a line shifts the
 * expectations: a context puts the app locale at index 6 and moves the error from 6 to 7. The
 * theme cases change the application-wide palette before collecting, and their fixture puts it
 * back.
 */
#include "app/core/AppErrorInfo.h"
#include "app/core/AppVersion.h"

#include <QColor>
#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(AppErrorInfo, SevenLinesWithoutAContextInTheirOrder) {
    const QString report = AppErrorInfo::collect("the registry broke");
    ASSERT_TRUE(report.endsWith('\n'));
    // The final line break is removed first; otherwise split() would return an eighth, empty
    // element.
    const QStringList lines = report.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 7) << report.toStdString();

    const QString stamp = lines[0].mid(QStringLiteral("Timestamp: ").size());
    EXPECT_TRUE(lines[0].startsWith("Timestamp: "));
    EXPECT_TRUE(stamp.endsWith('Z'));
    const QDateTime when = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    ASSERT_TRUE(when.isValid()) << stamp.toStdString();
    // The trailing Z makes the parsed time UTC, and the difference may go either way by less than
    // a minute.
    EXPECT_LT(std::abs(when.secsTo(QDateTime::currentDateTimeUtc())), 60);

    // The running version, as the bundle states it (the build's project version).
    EXPECT_EQ(lines[1], "Version: " + bundleVersion());
    // Pins the number itself, so this line has to change together with the project version.
    EXPECT_EQ(bundleVersion(), "2.2.0");
#ifdef Q_OS_MACOS
    EXPECT_TRUE(lines[2].startsWith("Platform: macos "));
#else
    EXPECT_TRUE(lines[2].startsWith("Platform: linux ")) << lines[2].toStdString();
#endif
    EXPECT_TRUE(lines[3].startsWith("Runtime: Qt "));
    EXPECT_TRUE(lines[4].startsWith("Device locale: "));
    EXPECT_TRUE(lines[5].startsWith("Theme: ")); // which theme: AppErrorInfoTheme
    EXPECT_EQ(lines[6], "Error: the registry broke");
}

struct ThemeCase {
    const char* name;
    QColor window;
    // The complete theme line expected in the report, prefix included.
    const char* line;
};

class AppErrorInfoTheme : public testing::TestWithParam<ThemeCase> {
protected:
    // The palette belongs to the whole application, so without this a dark case would leak into
    // later tests. _before is read when the fixture is constructed, which is before the test body
    // sets its own palette.
    ~AppErrorInfoTheme() override { QGuiApplication::setPalette(_before); }

private:
    const QPalette _before = QGuiApplication::palette();
};

TEST_P(AppErrorInfoTheme, ThemeLineFollowsTheWindowsBackground) {
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, GetParam().window);
    QGuiApplication::setPalette(palette);
    const QStringList lines = AppErrorInfo::collect("e").split('\n');
    // Guards the access to index 5 below.
    ASSERT_GT(lines.size(), 5);
    EXPECT_EQ(lines[5], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Palettes, AppErrorInfoTheme,
                         testing::Values(ThemeCase{"White", QColor("#ffffff"), "Theme: light"},
                                         ThemeCase{"LightGrey", QColor("#efefef"), "Theme: light"},
                                         ThemeCase{"Black", QColor("#000000"), "Theme: dark"},
                                         ThemeCase{"DarkGrey", QColor("#121212"), "Theme: dark"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AppErrorInfo, AContextAddsTheAppLocaleBeforeTheError) {
    const QStringList read = AppErrorInfo::collect("e", AppErrorInfo::Context{[] {
                                                       return QStringLiteral("ca");
                                                   }})
                                 .split('\n');
    ASSERT_EQ(read.size(), 9); // eight lines and the empty rest after the last break
    EXPECT_EQ(read[6], "App locale: ca");
    EXPECT_EQ(read[7], "Error: e");

    // A locale callback that throws must not cost the report: the line stays, with "unknown" as
    // its value, and the line count is the same as with a working callback.
    const QStringList failed = AppErrorInfo::collect("e", AppErrorInfo::Context{[]() -> QString {
                                                         throw std::runtime_error("no locale");
                                                     }})
                                   .split('\n');
    ASSERT_EQ(failed.size(), 9);
    EXPECT_EQ(failed[6], "App locale: unknown");
}
