// The standalone variant of the test build of Halvane Desktop: a copy of its bundle with the
// marker Resources/standalone.mode and the recorder build of Halvane Server in
// Resources/server. The application starts that daemon, a phone is served by it, and the
// daemon's log reaches the application's log; the web remote passes its commands to the daemon.
#include "desktop_harness.h"
#include "tests/support/HttpExchange.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>

using namespace halvane::test;

namespace {

// Processes whose command line starts with `program`.
QList<qint64> processesRunning(const QString& program) {
    QList<qint64> pids;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (numeric && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().startsWith(QFile::encodeName(program) + '\0'))
            pids << pid;
    }
    return pids;
}

// Links every entry of `from` into `to`.
bool linkEntries(const QString& from, const QString& to) {
    bool ok = QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        ok = QFile::link(from + u'/' + name, to + u'/' + name) && ok;
    return ok;
}

class StandaloneDesktop : public testing::Test {
protected:
    void SetUp() override {
        // The test bundle's Contents, from its executable.
        const QString testContents = QFileInfo(QFileInfo(HALVANE_DESKTOP).path()).path();
        const QString contents = root.filePath("Halvane Desktop.app/Contents");
        executable = contents + "/MacOS/Halvane Desktop";
        daemonPath = contents + "/Resources/server/Halvane Server";
        ASSERT_TRUE(QDir().mkpath(contents + "/MacOS"));
        // A copy, not a link: the program finds its bundle from its own resolved path.
        ASSERT_TRUE(QFile::copy(HALVANE_DESKTOP, executable));
        ASSERT_TRUE(linkEntries(testContents + "/Frameworks", contents + "/Frameworks"));
        ASSERT_TRUE(linkEntries(testContents + "/Resources", contents + "/Resources"));
        ASSERT_TRUE(QDir().mkpath(contents + "/Resources/server"));
        ASSERT_TRUE(QFile::link(HALVANE_RECORDER_DAEMON, daemonPath));
        QFile marker(contents + "/Resources/standalone.mode");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.close();

        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
    }
    void TearDown() override {
        desktop.reset();
        for (const qint64 pid : processesRunning(daemonPath))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    QString daemonLog() const {
        QFile log(home.filePath(".halvane/Halvane Server.log"));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QStringLiteral("(none)");
    }

    // Every program the recorders saw started, one line each.
    QStringList recorded() const {
        QFile log(home.filePath("power-commands.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root;
    QTemporaryDir home;
    QString executable;
    QString daemonPath;
    const int serverPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

} // namespace

TEST_F(StandaloneDesktop, StartsTheDaemonWhichServesPhonesAndWhoseLogTheApplicationFollows) {
    desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
    // The logger's lines, in every build type.
    QProcessEnvironment environment = desktop->environment();
    environment.insert("HALVANE_VERBOSE", "1");
    desktop->setEnvironment(environment);
    desktop->start(executable, {"--minimized"});
    ASSERT_TRUE(serverAnswers(serverPort)) << desktop->transcript().toStdString() << "\nprograms started:\n"
                                           << recorded().join(u'\n').toStdString() << "\ndaemon's log:\n"
                                           << daemonLog().toStdString();
    EXPECT_EQ(processesRunning(daemonPath).size(), 1);

    // A phone's command goes through the daemon to its recorder.
    QByteArray reply = askServer(serverPort, "Sleep");
    EXPECT_EQ(reply, "ok");

    // The recorder build of the daemon stands in its program for the sleep.
    QDeadlineTimer deadline(kHangLimit);
    while (!recorded().contains("systemctl suspend") && !deadline.hasExpired())
        desktop->runFor(100);
    EXPECT_EQ(recorded().count("systemctl suspend"), 1) << recorded().join(u'\n').toStdString();

    // The daemon writes its log under HOME; the application follows it (every 2 seconds).
    QFile log(home.filePath(".halvane/Halvane Server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString daemonLog = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(daemonLog.contains(QStringLiteral("Listening on port %1").arg(serverPort)))
        << daemonLog.toStdString();
    EXPECT_TRUE(daemonLog.contains("[SLEEP] SLEEP requested by 127.0.0.1 (legacy)"))
        << daemonLog.toStdString();
    EXPECT_TRUE(desktop->waitUntil([&] {
        return desktop->errors().contains(
            QStringLiteral("📄 Looking for log file at: %1").arg(log.fileName()));
    })) << desktop->errors().toStdString();
    EXPECT_TRUE(desktop->waitUntil([&] { return desktop->errors().contains("📝 Parsing "); }))
        << desktop->errors().toStdString();

    // A SIGTERM ends the application with 0.
    ASSERT_EQ(::kill(static_cast<pid_t>(desktop->process().processId()), SIGTERM), 0);
    ASSERT_TRUE(desktop->waitForFinished(kHangLimit));
    EXPECT_EQ(desktop->process().exitCode(), 0) << desktop->transcript().toStdString();
}

TEST_F(StandaloneDesktop, TheWebRemotePassesPowerCommandsToTheDaemonAsAPhoneWould) {
    const int webPort = freePort();
    QSettings(home.path() + "/.config/Halvane/Halvane Desktop.ini", QSettings::IniFormat)
        .setValue("web_remote_port", webPort);
    desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
    // The log line of the relayed command, in every build type.
    QProcessEnvironment environment = desktop->environment();
    environment.insert("HALVANE_VERBOSE", "1");
    desktop->setEnvironment(environment);
    desktop->start(executable, {"--minimized"});
    ASSERT_TRUE(serverAnswers(serverPort)) << desktop->transcript().toStdString();

    desktop->command("web-pair");
    const QString code = desktop->printed("🌐 Pairing address: ").section("#pair=", 1);
    ASSERT_EQ(code.size(), 32) << desktop->transcript().toStdString();
    const QByteArray pairing = QJsonDocument(QJsonObject{{"code", code}, {"name", "Pixel 8"}}).toJson();
    const HttpAnswer paired = exchangeHttp(webPort, httpRequest("POST", "/api/pair", webPort, {}, pairing));
    ASSERT_EQ(paired.status, 200) << paired.raw.toStdString();
    const QByteArray token = paired.json().value("token").toString().toLatin1();

    // The application calls the daemon running once it has seen it serve, a moment after phones can.
    HttpAnswer status;
    QDeadlineTimer seen(15000);
    do {
        status = exchangeHttp(
            webPort, httpRequest("GET", "/api/status", webPort, {{"Authorization", "Bearer " + token}}));
        if (status.json().value("server").toString() != "running")
            desktop->runFor(200); // well under the limit of 10 requests a second
    } while (status.json().value("server").toString() != "running" && !seen.hasExpired());
    EXPECT_EQ(status.json().value("server").toString(), "running") << status.raw.toStdString();
    const HttpAnswer sleep = exchangeHttp(
        webPort, httpRequest("POST", "/api/power/sleep", webPort, {{"Authorization", "Bearer " + token}}));
    EXPECT_EQ(sleep.status, 202) << sleep.raw.toStdString() << desktop->transcript().toStdString();

    QDeadlineTimer deadline(10000);
    while (!recorded().contains("systemctl suspend") && !deadline.hasExpired())
        desktop->runFor(100);
    desktop->runFor(500);
    EXPECT_EQ(recorded().count("systemctl suspend"), 1) << recorded().join(u'\n').toStdString();
    // The daemon saw a phone on loopback that named itself the web remote.
    EXPECT_TRUE(daemonLog().contains("[+] Device connected: 127.0.0.1 (app vweb 2.2.0)"))
        << daemonLog().toStdString();
    EXPECT_TRUE(daemonLog().contains("[SLEEP] SLEEP requested by 127.0.0.1")) << daemonLog().toStdString();
    EXPECT_TRUE(desktop->transcript().contains(
        "[SLEEP] SLEEP requested by 127.0.0.1 (web: Pixel 8), passed to the daemon"))
        << desktop->transcript().toStdString();
}
