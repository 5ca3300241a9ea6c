/*
 * Runs real shell commands, and a program that does not exist, to check what the process runner
 * reports for each way of starting one.
 */
#include "platform/ProcessRunner.h"
#include "tests/support/Async.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;

TEST(QtProcessRunner, CapturesExitCodeAndBothStreams) {
    QtProcessRunner runner;
    const auto result = await(runner.run("sh", {"-c", "printf out; printf err >&2; exit 3"}));
    // started is about launching alone: the exit code 3 does not make it false.
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, "out");
    EXPECT_EQ(result.standardError, "err");
}

TEST(QtProcessRunner, MissingProgramIsReportedNotThrown) {
    QtProcessRunner runner;
    const auto result = await(runner.run("/nonexistent/halvane-program", {}));
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(result.errorString.isEmpty());
    const Result<void> forgotten = runner.startAndForget("/nonexistent/halvane-program", {});
    EXPECT_FALSE(forgotten.ok());
    EXPECT_FALSE(forgotten.reason().isEmpty());
}

TEST(QtProcessRunner, DetachedChildRunsInItsWorkingDirectory) {
    QTemporaryDir dir;
    QtProcessRunner runner;
    ASSERT_TRUE(runner.startDetached("sh", {"-c", "pwd > where.txt"}, dir.path()).ok());
    QFile out(dir.filePath("where.txt"));
    // Nothing waits for a detached child, so the file is polled. The shell creates it before pwd
    // writes, hence the size check.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return out.exists() && out.size() > 0; }));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // pwd may print the path with links resolved, so the expected one is canonical.
    EXPECT_EQ(QString::fromUtf8(out.readAll()).trimmed(), QFileInfo(dir.path()).canonicalFilePath());
}

TEST(QtProcessRunner, DetachedStartTellsTheChildsProcessId) {
    QTemporaryDir dir;
    QtProcessRunner runner;
    // $$ is the shell's own process id. The rename makes pid.txt appear only once it is complete,
    // so its existence is enough to wait for.
    const Result<qint64> pid =
        runner.startDetachedWithPid("sh", {"-c", "echo $$ > pid.tmp && mv pid.tmp pid.txt"}, dir.path());
    ASSERT_TRUE(pid.ok());
    QFile out(dir.filePath("pid.txt"));
    ASSERT_TRUE(halvane::test::spinUntil([&] { return out.exists(); }));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll().trimmed().toLongLong(), *pid);

    const Result<qint64> missing = runner.startDetachedWithPid("/nonexistent/halvane-program", {}, dir.path());
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.reason().isEmpty());
}
