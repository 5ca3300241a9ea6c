// The test build of the host executable: it loads the application library from its bundle,
// serves phones on the stored port, and ends with status 0 when the system sends SIGTERM.
#include "desktop_harness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>

using halvane::test::askServer;
using halvane::test::freePort;
using halvane::test::kHangLimit;
using halvane::test::portTaken;

namespace {

class HalvaneDesktop : public testing::Test {
protected:
    HalvaneDesktop() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        environment.insert("XDG_RUNTIME_DIR", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HALVANE_TEST_SINGLE_INSTANCE_PORT", QString::number(freePort()));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(home.path());

        // The application's preferences, where it reads the port of its command server.
        QSettings preferences(home.filePath(".config/Halvane/Halvane Desktop.ini"), QSettings::IniFormat);
        preferences.setValue("server_port", port);
    }
    ~HalvaneDesktop() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start(const QString& program, const QStringList& arguments) {
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted(kHangLimit)) << process.errorString().toStdString();
    }

    // Reads standard output until it holds `line` or the time is up.
    bool waitForOutputLine(const QString& line) {
        QDeadlineTimer deadline(kHangLimit);
        while (!output.split(u'\n').contains(line)) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
            output += QString::fromUtf8(process.readAllStandardOutput());
        }
        return true;
    }

    QTemporaryDir home;
    const int port = freePort();
    QProcess process;
    QString output;
};

} // namespace

TEST_F(HalvaneDesktop, LoadsTheApplicationServesPhonesAndEndsWithStatusZeroOnSigterm) {
    start(HALVANE_DESKTOP, {"--minimized"});
    ASSERT_TRUE(waitForOutputLine("🚀 App started with args: [--minimized]"))
        << output.toStdString() << process.readAllStandardError().toStdString();

    EXPECT_FALSE(process.waitForFinished(1000)) << "the host ended on its own";

    // A phone's status probe reaches the in-app server on the stored port.
    ASSERT_NE(port, 0);
    QByteArray reply;
    QDeadlineTimer serving(kHangLimit);
    while (reply != "ZELK:online\n" && !serving.hasExpired())
        reply = askServer(port, "ZELK:2.2.0:status");
    EXPECT_EQ(reply, "ZELK:online\n");
    EXPECT_EQ(askServer(port, "checkServerStatus"), "online");

    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    ASSERT_TRUE(process.waitForFinished(kHangLimit));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The server let go of its port: a new copy could serve on it at once.
    EXPECT_FALSE(portTaken(port));
}

TEST_F(HalvaneDesktop, WithoutTheApplicationLibraryItSaysSoAndExitsWithStatusOne) {
    const QString macOS = home.filePath("Halvane Desktop.app/Contents/MacOS");
    ASSERT_TRUE(QDir().mkpath(macOS));
    const QString executable = macOS + "/Halvane Desktop";
    ASSERT_TRUE(QFile::copy(HALVANE_DESKTOP, executable));

    start(executable, {});
    ASSERT_TRUE(process.waitForFinished(kHangLimit));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(
        process.readAllStandardError().contains("Halvane Desktop: cannot load the application library: "));
}
