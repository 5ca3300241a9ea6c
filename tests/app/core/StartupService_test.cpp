/*
 * Checks that StartupService::run carries out its steps in order and that a failing step is logged
 * without stopping the later ones. Each successful step writes its own line to the same logger
 * that the service reports to, so a single list of entries shows the order of both. The tests drop
 * the logger's first line and compare the rest.
 */
#include "app/core/StartupService.h"
#include "tests/support/Async.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QCoroTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using halvane::test::await;
using halvane::test::RecordingLogger;
using namespace std::chrono_literals;

namespace {

// A step that notes its name and, when told, fails after an asynchronous pause.
StartupService::Step step(RecordingLogger& logger, QString name, bool fails = false) {
    // The logger is captured by reference and must outlive the run; name and fails are copied
    // because the step runs after this function has returned.
    return [&logger, name, fails]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(1ms);
        if (fails)
            throw std::runtime_error(("cannot reach " + name).toStdString());
        logger.log("init " + name, "Test");
    };
}

// The lines after the logger's own initialisation line, which comes first.
QList<RecordingLogger::Entry> afterLoggerInit(const RecordingLogger& logger) {
    EXPECT_FALSE(logger.entries.isEmpty());
    EXPECT_EQ(logger.entries.first().tag, "Logger Service");
    return logger.entries.mid(1);
}

QStringList messages(const QList<RecordingLogger::Entry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.message;
    return out;
}

} // namespace

TEST(StartupService, RunsEveryStepInOrderBetweenTheFirstAndTheLastLine) {
    RecordingLogger recorded;
    await(StartupService::run(recorded, {step(recorded, "a"), step(recorded, "b"), step(recorded, "c")}));
    const auto entries = afterLoggerInit(recorded);
    EXPECT_EQ(messages(entries), (QStringList{"🚀 Initializing services...", "init a", "init b", "init c",
                                              "🎉 All services initialized"}));
    EXPECT_EQ(entries.first().tag, "StartupService");
    EXPECT_EQ(entries.first().level, LogLevel::info);
    EXPECT_EQ(entries.last().tag, "StartupService");
    EXPECT_EQ(entries.last().level, LogLevel::success);
}

TEST(StartupService, AFailingStepIsLoggedWithItsStackAndTheLaterStepsStillRun) {
    RecordingLogger recorded;
    await(StartupService::run(
        recorded, {step(recorded, "a"), step(recorded, "crash reports", true), step(recorded, "c")}));
    const auto entries = afterLoggerInit(recorded);
    ASSERT_EQ(entries.size(), 5);
    // Index 0 is the opening line and 1 is "init a", so the failure of the second step sits at 2,
    // followed by "init c" and the closing line.
    const auto& failure = entries[2];
    EXPECT_TRUE(failure.message.startsWith("❌ Error initializing: cannot reach crash reports\n"))
        << failure.message.toStdString();
    // A message longer than its own first line shows that further text, the stack, follows the
    // error.
    EXPECT_GT(failure.message.size(),
              QStringLiteral("❌ Error initializing: cannot reach crash reports\n").size());
    EXPECT_EQ(failure.tag, "StartupService");
    EXPECT_EQ(failure.level, LogLevel::error);
    EXPECT_EQ(entries[3].message, "init c");
    EXPECT_EQ(entries[4].message, "🎉 All services initialized");
}

TEST(StartupService, AStepThatThrowsBeforeItsTaskStartsIsContainedToo) {
    RecordingLogger logger;
    // Without a co_await or co_return this lambda is an ordinary function, so it throws from the
    // call itself and no task ever exists to carry the exception.
    const StartupService::Step missing = []() -> QCoro::Task<void> {
        throw std::runtime_error("not registered");
    };
    await(StartupService::run(logger, {missing, step(logger, "b")}));
    const QStringList lines = messages(afterLoggerInit(logger));
    // Four lines: the opening one, the failure, "init b" and the closing one.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith("❌ Error initializing: not registered\n"));
    EXPECT_EQ(lines[2], "init b");
}
