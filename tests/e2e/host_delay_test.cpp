// A phone's sleep against the test build of Halvane Desktop with a 10 s delay set: the phone has
// its reply at once, the window comes forward with the banner, and Cancel (or Now) is pressed on
// it through the test build's hook, as the person at the computer would.
#include "desktop_harness.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace halvane::test;

namespace {

struct DelayCase {
    const char* name;
    QString press; // the banner's button the hook presses
    QString endLine;
    QStringList recorded;
};

void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << c.name;
}

class DesktopDelay : public testing::TestWithParam<DelayCase> {
protected:
    void SetUp() override {
        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
        QSettings preferences(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat);
        preferences.setValue("power_delay_seconds", 10);
        preferences.sync();
        desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
        QProcessEnvironment environment = desktop->environment();
        environment.insert("HALVANE_TEST_PRESS_ON_BANNER", GetParam().press);
        desktop->setEnvironment(environment);
        desktop->start(HALVANE_DESKTOP, {"--minimized"});
        ASSERT_TRUE(serverAnswers(serverPort)) << desktop->errors().toStdString();
    }

    QStringList recorded() const {
        QFile log(home.filePath("power-commands.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The server log's lines about sleep, as the window's log panel shows them.
    QStringList sleepLines() const {
        QStringList lines;
        for (const QString& line : desktop->lines())
            if (line.startsWith("📜 [SLEEP]"))
                lines << line.mid(3);
        return lines;
    }

    QTemporaryDir home;
    const int serverPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

} // namespace

TEST_P(DesktopDelay, TheSleepWaitsAndTheButtonOnTheBannerDecides) {
    const DelayCase& c = GetParam();
    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(serverPort));
    ASSERT_TRUE(phone.waitForConnected(2000));
    phone.write("ZELK:2.2.0:subscribe");
    ASSERT_TRUE(phone.waitForReadyRead(5000));
    ASSERT_EQ(phone.readAll(), "ZELK:ok\n");

    QElapsedTimer sinceRequest;
    sinceRequest.start();
    phone.write("ZELK:2.2.0:sleep");
    // The reply goes out at once, as without a delay.
    ASSERT_TRUE(phone.waitForReadyRead(5000));
    EXPECT_TRUE(phone.readAll().startsWith("ZELK:ok\n"));

    ASSERT_TRUE(desktop->waitForLine("📜 " + c.endLine)) << desktop->transcript().toStdString();
    // The count shown depends on how long the window took to come forward.
    EXPECT_TRUE(std::ranges::any_of(desktop->lines(), [](const QString& line) {
        return line.startsWith("🪟 Banner shown: Sleep in ") &&
               line.endsWith(" s | Requested by 127.0.0.1");
    })) << desktop->output().toStdString();

    if (c.recorded.isEmpty()) {
        // Past the end of the count, and long enough for a late start of the program to show.
        while (sinceRequest.elapsed() < 12000 && desktop->process().state() == QProcess::Running)
            desktop->runFor(100);
    } else {
        QDeadlineTimer deadline(10000);
        while (recorded().isEmpty() && !deadline.hasExpired())
            desktop->runFor(50);
        desktop->runFor(1500);
    }
    EXPECT_EQ(recorded(), c.recorded);
    EXPECT_EQ(sleepLines(), QStringList({"[SLEEP] SLEEP requested by 127.0.0.1",
                                         "[SLEEP] SLEEP in 10 s, requested by 127.0.0.1", c.endLine}))
        << desktop->output().toStdString();
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Banner, DesktopDelay,
    testing::Values(DelayCase{"Cancel", "cancel", "[SLEEP] SLEEP cancelled on this computer", {}},
                    DelayCase{"Now", "now", "[SLEEP] SLEEP carried out now on this computer", {"suspend"}}),
    [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });
