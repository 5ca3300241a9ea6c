/*
 * Checks that an exception escaping a background coroutine, or a critical Qt message, ends up as
 * an error entry in the log. The fixture points the ErrorHandler singleton at a recording logger,
 * a test then starts work with launchGuarded or emits a Qt message, and unhandled() filters the
 * recorded entries by tag and level. Background failures arrive through the event loop, so those
 * tests spin it until an entry appears.
 */
#include "app/core/ErrorHandler.h"
#include "app/core/ErrorHooks.h"
#include "app/core/GuardedLaunch.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using halvane::test::RecordingLogger;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// ErrorHandler reports into a recording logger for the test's length.
class ErrorHandlerReports : public testing::Test {
protected:
    ErrorHandlerReports() { ErrorHandler::instance().setLogger(&logger); }
    // The singleton outlives the fixture, so its pointer to the member logger is cleared before
    // that member is destroyed.
    ~ErrorHandlerReports() override { ErrorHandler::instance().setLogger(nullptr); }

    QStringList unhandled() const {
        QStringList out;
        for (const auto& entry : logger.entries)
            if (entry.tag == "ErrorHandler" && entry.level == LogLevel::error)
                out << entry.message;
        return out;
    }

    RecordingLogger logger;
};

QCoro::Task<void> failLater(QString message) {
    // Suspending first makes the exception arise from the event loop, after launchGuarded has
    // returned to the test.
    co_await QCoro::sleepFor(10ms);
    throw std::runtime_error(message.toStdString());
}

} // namespace

TEST_F(ErrorHandlerReports, AnExceptionInABackgroundTaskReachesErrorHandler) {
    launchGuarded(failLater("lost in the background"));
    ASSERT_TRUE(spinUntil([&] { return !unhandled().isEmpty(); }));
    ASSERT_EQ(unhandled().size(), 1);
    EXPECT_TRUE(unhandled()[0].startsWith("❌ Unhandled error: lost in the background\n"))
        << unhandled()[0].toStdString();
}

TEST_F(ErrorHandlerReports, ACoroutineLambdaKeepsItsCapturesUntilItsTaskEnds) {
    auto text = std::make_shared<QString>("captured");
    // The closure takes over the sole strong reference, so watch expires exactly when the captures
    // are destroyed.
    std::weak_ptr<QString> watch = text;
    launchGuarded([text = std::move(text)]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(10ms);
        throw std::runtime_error(text->toStdString());
    });
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(spinUntil([&] { return !unhandled().isEmpty(); }));
    EXPECT_TRUE(unhandled()[0].startsWith("❌ Unhandled error: captured\n"));
    EXPECT_TRUE(spinUntil([&] { return watch.expired(); }));
}

TEST_F(ErrorHandlerReports, ATaskThatSucceedsReportsNothing) {
    bool done = false;
    launchGuarded([&done]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(5ms);
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    // done is set before the coroutine has finished, so a report could still follow it; the extra
    // 20 ms give it time to show up.
    QTest::qWait(20);
    EXPECT_TRUE(unhandled().isEmpty());
}

TEST_F(ErrorHandlerReports, QtCriticalMessagesAreFrameworkErrorsAndWarningsAreNot) {
    installErrorHooks();
    qCritical("a framework error");
    qWarning("only a warning");
    ASSERT_EQ(unhandled().size(), 1);
    EXPECT_TRUE(unhandled()[0].startsWith("❌ Unhandled error: a framework error\n"));
}
