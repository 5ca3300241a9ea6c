/*
 * Checks the crash handler by really crashing. The crash runs in a forked child, because the
 * signal must end a process; the parent waits, works out how the child ended and then reads the
 * report folder. A normal end and the default folder are covered as well.
 */
#include "platform/CrashHandler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `crash` in a child process with the handler installed; returns the signal that ended it.
template <typename Crash> int crashInChild(const QString& reportDir, Crash crash) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Exit code 3 marks a failed install, which the caller sees as -3. _exit skips exit
        // handlers and stack unwinding, so the child neither carries on with the tests nor removes
        // the parent's temporary folder.
        if (!CrashHandler::install(reportDir, QStringLiteral("Halvane Desktop 2.2.0 crash report")))
            ::_exit(3);
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit codes are negated to keep them apart from signal numbers: a crash gives a positive
    // value, a normal end 0.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

QStringList reports(const QString& dir) {
    return QDir(dir).entryList({"crash-*.txt"}, QDir::Files);
}

} // namespace

TEST(CrashHandlerTest, AFatalSignalWritesAReportAndStillEndsTheProcess) {
    struct Case {
        int signal;
        const char* name;
    };
    for (const Case& c : {Case{SIGSEGV, "SIGSEGV"}, Case{SIGABRT, "SIGABRT"}, Case{SIGFPE, "SIGFPE"}}) {
        QTemporaryDir dir;
        // Neither level of this path exists yet, so the handler has to create both.
        const QString reportDir = dir.filePath("data/crash_reports");
        EXPECT_EQ(crashInChild(reportDir, [&] { ::raise(c.signal); }), c.signal) << c.name;

        const QStringList files = reports(reportDir);
        ASSERT_EQ(files.size(), 1) << c.name;
        QFile report(reportDir + "/" + files[0]);
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(report.readAll());
        EXPECT_TRUE(text.startsWith("Halvane Desktop 2.2.0 crash report\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Signal: %1 (%2)\n").arg(c.name).arg(c.signal)))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nStack:\n"));
        EXPECT_TRUE(files[0].contains(QRegularExpression("^crash-\\d+-\\d+\\.txt$")));
        // Neither group nor others may read a report.
        EXPECT_EQ(report.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }
}

TEST(CrashHandlerTest, ANormalEndWritesNothing) {
    QTemporaryDir dir;
    EXPECT_EQ(crashInChild(dir.filePath("reports"), [] {}), 0);
    EXPECT_TRUE(reports(dir.filePath("reports")).isEmpty());
}

TEST(CrashHandlerTest, TheDefaultFolderIsUnderTheUsersDataFolder) {
    EXPECT_TRUE(CrashHandler::defaultReportDir().startsWith(QDir::homePath() + "/"))
        << CrashHandler::defaultReportDir().toStdString();
    EXPECT_TRUE(CrashHandler::defaultReportDir().endsWith("/crash_reports"));
}
