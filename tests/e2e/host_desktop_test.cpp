// The real host executable: it loads the application library from the bundle, runs hidden or
// not, and ends with status 0 when the system sends SIGTERM.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

class HalvaneDesktop : public testing::Test {
protected:
    HalvaneDesktop() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_RUNTIME_DIR", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());
    }
    ~HalvaneDesktop() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QString& program, const QStringList& arguments) {
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    // Reads standard output until it holds `line` or the time is up.
    bool waitForOutputLine(const QString& line) {
        QDeadlineTimer deadline(20000);
        while (!output.split(u'\n').contains(line)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return true;
    }

    QTemporaryDir home;
    QProcess process;
    QString output;
};

} // namespace

TEST_F(HalvaneDesktop, StartsTheApplicationLibraryStaysUpAndEndsWithStatusZeroOnSigterm) {
    start(HALVANE_DESKTOP, {"--minimized"});
    ASSERT_TRUE(waitForOutputLine("🚀 App started with args: [--minimized]"))
        << output.toStdString() << process.readAllStandardError().toStdString();

    EXPECT_FALSE(process.waitForFinished(1000)) << "the host ended on its own";
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST_F(HalvaneDesktop, WithoutTheApplicationLibraryItSaysSoAndExitsWithStatusOne) {
    const QString macOS = home.filePath("Halvane Desktop.app/Contents/MacOS");
    ASSERT_TRUE(QDir().mkpath(macOS));
    const QString executable = macOS + "/Halvane Desktop";
    ASSERT_TRUE(QFile::copy(HALVANE_DESKTOP, executable));

    start(executable, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(
        process.readAllStandardError().contains("Halvane Desktop: cannot load the application library: "));
}
