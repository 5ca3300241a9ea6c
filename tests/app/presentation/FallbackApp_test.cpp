/*
 * Checks two ways a failure is turned into something a user can read: a fallback window for a
 * failed start, and a guard that swaps a widget whose constructor throws for an error screen. The
 * window tests build the fallback from a message and a support address, then read its labels or
 * run the event loop until it ends. The guard tests pass a page as parent and inspect the widget
 * that comes back. The logger and the support address outlive a test, so the test that sets them
 * puts them back.
 */
#include "app/core/ErrorHandler.h"
#include "app/presentation/ErrorWidgetScreen.h"
#include "app/presentation/FallbackApp.h"
#include "app/presentation/GuardedWidget.h"
#include "tests/support/RecordingLogger.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using halvane::test::RecordingLogger;

namespace {

QStringList labelTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// The base QWidget is complete when the body throws, so unwinding destroys it and takes it off its
// parent again.
class Failing : public QWidget {
public:
    explicit Failing(QWidget* parent)
        : QWidget(parent) {
        throw std::runtime_error("no data for the page");
    }
};

} // namespace

TEST(FallbackApp, ShowsWhatFailedTheReportAndTheContactLine) {
    FallbackApp app("the registry broke", "help@example.test");
    EXPECT_EQ(app.windowTitle(), "Halvane Desktop");
    EXPECT_TRUE(app.report().endsWith("Error: the registry broke\n"));
    const QStringList texts = labelTexts(app);
    EXPECT_TRUE(texts.contains("Halvane failed to start"));
    EXPECT_TRUE(texts.contains("An unexpected error occurred during startup."));
    EXPECT_TRUE(texts.contains("Contact the developer: help@example.test"));
    EXPECT_EQ(app.quitButton()->text(), "Quit");
}

TEST(FallbackApp, WithoutASupportAddressTheContactLineIsLeftOut) {
    FallbackApp app("x", "");
    for (const QString& text : labelTexts(app))
        EXPECT_FALSE(text.startsWith("Contact the developer")) << text.toStdString();
}

TEST(FallbackApp, QuitEndsTheEventLoopWithStatusOne) {
    FallbackApp app("x", "");
    app.show();
    // A zero timer fires only once the loop runs, so the click lands inside exec(), where there is
    // a loop to end.
    QTimer::singleShot(0, app.quitButton(), &QPushButton::click);
    EXPECT_EQ(QApplication::exec(), 1);
}

TEST(FallbackApp, ClosingTheWindowEndsLikeQuit) {
    FallbackApp app("x", "");
    app.show();
    QTimer::singleShot(0, &app, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 1);
}

TEST(GuardedWidget, AFailingPartBecomesAnErrorScreenAndIsReported) {
    RecordingLogger logger;
    ErrorHandler::instance().setLogger(&logger);
    guardedWidget::setSupportEmail("help@example.test");
    QWidget page;
    QWidget* part = buildGuarded<Failing>(&page);
    // Reset before the checks, because a failed ASSERT leaves the test at once and the handler
    // would keep a pointer to a local logger.
    ErrorHandler::instance().setLogger(nullptr);
    guardedWidget::setSupportEmail({});

    auto* screen = qobject_cast<ErrorWidgetScreen*>(part);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parentWidget(), &page);
    EXPECT_TRUE(screen->report().endsWith("Error: no data for the page\n"));
    // The report ends in a newline, so seven newlines mean seven lines, the error being the last.
    EXPECT_EQ(screen->report().count('\n'), 7);
    EXPECT_TRUE(labelTexts(*screen).contains("Something went wrong"));
    EXPECT_TRUE(labelTexts(*screen).contains("Contact the developer: help@example.test"));
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_TRUE(logger.entries[0].message.startsWith("❌ Unhandled error: no data for the page\n"));
}

TEST(GuardedWidget, APartThatBuildsIsReturnedAsItIs) {
    QWidget page;
    QWidget* part = buildGuarded<QLabel>(&page, QStringLiteral("fine"));
    ASSERT_NE(qobject_cast<QLabel*>(part), nullptr);
    EXPECT_EQ(part->parentWidget(), &page);
}
