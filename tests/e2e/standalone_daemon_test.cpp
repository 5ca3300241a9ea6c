// The application's daemon manager against the real daemon (its recorder build): started as a
// child or by a fake service manager, spoken to over loopback as a phone would, followed through
// its log file and stopped with the stop message.
#include "app/core/AppModeService.h"
#include "app/services/LaunchdServiceManager.h"
#include "app/services/ServerProcessService.h"
#include "app/services/SettingsService.h"
#include "app/services/SystemdServiceManager.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "tests/support/Async.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using halvane::test::await;
using halvane::test::FakeSystemPrograms;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

constexpr auto daemonLimit = 10s;

// Processes whose command line is exactly `program`.
QList<qint64> processesRunning(const QString& program) {
    QList<qint64> pids;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!numeric || !cmdline.open(QIODevice::ReadOnly))
            continue;
        if (cmdline.readAll() == QFile::encodeName(program) + '\0')
            pids << pid;
    }
    return pids;
}

// A free port on every address the daemon listens on.
int freePort() {
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::Any, 0));
    return probe.serverPort();
}

// One exchange as a phone makes it: connect, send, read until the server closes or `until`
// arrived.
QByteArray exchange(int port, const QByteArray& message, const QByteArray& until = {}) {
    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!phone.waitForConnected(2000))
        return {};
    phone.write(message);
    QByteArray reply;
    while (phone.waitForReadyRead(2000)) {
        reply += phone.readAll();
        if (!until.isEmpty() && reply.contains(until))
            break;
    }
    return reply + phone.readAll();
}

class StandaloneDaemonTest : public testing::Test {
protected:
    StandaloneDaemonTest() {
        const QString bundle = root.filePath("Halvane Desktop.app/Contents");
        daemonPath = bundle + "/Resources/server/Halvane Server";
        // pgrep -f takes a regular expression: keep to characters that stand for themselves.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9/_ .-]+$").match(daemonPath).hasMatch())
            << daemonPath.toStdString();
        QDir().mkpath(QFileInfo(daemonPath).path());
        QDir().mkpath(bundle + "/MacOS");
        QFile(bundle + "/Resources/standalone.mode").open(QIODevice::WriteOnly);
        QFile(bundle + "/MacOS/Halvane Desktop").open(QIODevice::WriteOnly);
        EXPECT_TRUE(QFile::link(HALVANE_RECORDER_DAEMON, daemonPath));

        // pgrep and the service managers answer for this test's daemon only.
        QString pattern = daemonPath;
        pattern.replace(".", "[.]");
        fakes.setHook("pgrep", QStringLiteral("exec /usr/bin/pgrep -f -x '%1'\n").arg(pattern).toUtf8());
        const QByteArray startDaemon = QStringLiteral("cd '%1' && '%2' </dev/null >/dev/null 2>&1 &\n")
                                           .arg(QFileInfo(daemonPath).path(), daemonPath)
                                           .toUtf8();
        fakes.setHook("launchctl", startDaemon);
        fakes.setHook("systemctl", startDaemon);

        appMode = std::make_unique<AppModeService>(quietLogger, bundle + "/MacOS/Halvane Desktop");
        await(appMode->init());
        EXPECT_TRUE(appMode->isStandalone());
        settings = std::make_unique<SettingsService>(quietLogger, preferences, *appMode);
    }

    ~StandaloneDaemonTest() override {
        // Whatever a failed test left running.
        for (const qint64 pid : processesRunning(daemonPath))
            ::kill(pid_t(pid), SIGKILL);
    }

    SystemPrograms programs() const {
        SystemPrograms programs;
        programs.pgrep = fakes.path("pgrep");
        programs.launchctl = fakes.path("launchctl");
        programs.systemctl = fakes.path("systemctl");
        return programs;
    }

    ServerProcessService& make(std::unique_ptr<ServiceManager> manager) {
        serviceManager = std::move(manager);
        auto options =
            ServerProcessService::Options::forExecutable(appModeExecutable(), qEnvironmentVariable("HOME"));
        options.programs = programs();
        options.monitorInterval = 100ms;
        service = std::make_unique<ServerProcessService>(logger, runner, *serviceManager, options);
        QObject::connect(service.get(), &ServerProcessService::logStream,
                         [this](const LogEntry& entry) { entries << entry.message(); });
        return *service;
    }

    ServerProcessService& directService() {
        return make(std::make_unique<LaunchdServiceManager>(root.filePath("system"), programs()));
    }

    QString appModeExecutable() const {
        return root.filePath("Halvane Desktop.app/Contents/MacOS/Halvane Desktop");
    }

    // The standalone start as the server service does it: configuration, port, start.
    void start(int port) {
        ASSERT_NO_THROW(await(settings->setPort(port)));
        await(settings->syncServerConfig());
        service->setPort(settings->port());
        await(service->startServer());
    }

    bool answersOn(int port) { return exchange(port, "ZELK:2.2.0:status") == "ZELK:online\n"; }

    bool waitForEntry(const QString& message) {
        return spinUntil([&] { return entries.contains(message); }, daemonLimit);
    }

    bool daemonGone() {
        return spinUntil([&] { return processesRunning(daemonPath).isEmpty(); }, daemonLimit);
    }

    QByteArray daemonLog() const {
        QFile log(qEnvironmentVariable("HOME") + "/.halvane/Halvane Server.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QTemporaryDir root;
    QString daemonPath;
    FakeSystemPrograms fakes;
    RecordingLogger logger, quietLogger;
    QtPreferencesStore preferences{root.filePath("preferences.ini")};
    QtProcessRunner runner;
    std::unique_ptr<AppModeService> appMode;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<ServiceManager> serviceManager;
    std::unique_ptr<ServerProcessService> service;
    QStringList entries;
};

} // namespace

TEST_F(StandaloneDaemonTest, DirectStartServesPhonesAndTheStopMessageEndsIt) {
    const int port = freePort();
    ServerProcessService& daemon = directService();
    start(port);
    ASSERT_EQ(daemon.status(), ServerStatus::running);
    EXPECT_EQ(daemon.port(), port);

    ASSERT_TRUE(spinUntil([&] { return answersOn(port); }, daemonLimit));
    EXPECT_EQ(processesRunning(daemonPath).size(), 1);

    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(phone.waitForConnected(2000));
    phone.write("ZELK:2.2.0:subscribe");
    ASSERT_TRUE(phone.waitForReadyRead(2000));
    EXPECT_EQ(phone.readAll(), "ZELK:ok\n");

    // The log the daemon writes under our HOME reaches the log stream without its time stamps.
    for (const QString& line :
         {QStringLiteral("📋 Loaded port %1 from config").arg(port), QStringLiteral("=== Halvane Server ==="),
          QStringLiteral("Listening on port %1").arg(port), QStringLiteral("[STATUS] Check from 127.0.0.1"),
          QStringLiteral("[+] Device connected: 127.0.0.1 (app v2.2.0)")})
        EXPECT_TRUE(waitForEntry(line)) << line.toStdString() << "\n" << entries.join('\n').toStdString();

    await(daemon.stopServer());
    EXPECT_EQ(daemon.status(), ServerStatus::stopped);
    EXPECT_TRUE(daemonGone());
    EXPECT_TRUE(phone.state() == QAbstractSocket::UnconnectedState || phone.waitForDisconnected(2000));
    EXPECT_TRUE(daemonLog().contains("Stop requested via TCP\n"));
    EXPECT_FALSE(logger.messages().join('\n').contains("Could not send stop command"));
}

// The configuration already names the new port when the stop comes; the daemon still listens on
// the old one and must be stopped there.
TEST_F(StandaloneDaemonTest, PortChangeWhileRunningStopsTheDaemonWhereItListens) {
    const int oldPort = freePort();
    int newPort = freePort();
    while (newPort == oldPort)
        newPort = freePort();
    ServerProcessService& daemon = directService();
    start(oldPort);
    ASSERT_TRUE(spinUntil([&] { return answersOn(oldPort); }, daemonLimit));

    // What the state machine does on a new port while the server runs.
    await(settings->setPort(newPort));
    daemon.setPort(newPort);
    await(daemon.stopServer());
    EXPECT_EQ(daemon.status(), ServerStatus::stopped);
    ASSERT_TRUE(daemonGone()) << "the daemon on the old port is still running";
    QTest::qWait(200);
    await(daemon.startServer());
    ASSERT_EQ(daemon.status(), ServerStatus::running);

    ASSERT_TRUE(spinUntil([&] { return answersOn(newPort); }, daemonLimit));
    EXPECT_EQ(exchange(oldPort, "ZELK:2.2.0:status"), "");
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(newPort)));

    await(daemon.stopServer());
    EXPECT_TRUE(daemonGone());
}

TEST_F(StandaloneDaemonTest, DaemonRunningAtStartUpIsFoundFollowedAndStopped) {
    const int port = freePort();
    await(settings->setPort(port));
    await(settings->syncServerConfig());
    ASSERT_EQ(fakes.runShell(fakes.path("launchctl")), 0); // the system started it before us
    ASSERT_TRUE(spinUntil([&] { return answersOn(port); }, daemonLimit));

    ServerProcessService& daemon = directService();
    await(daemon.init());
    EXPECT_EQ(daemon.status(), ServerStatus::running);
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(port)));

    await(daemon.stopServer());
    EXPECT_TRUE(daemonGone());
    EXPECT_EQ(daemon.status(), ServerStatus::stopped);
}

struct ManagerForm {
    const char* name;
    std::function<std::unique_ptr<ServiceManager>(const QString& root, const SystemPrograms&)> make;
    QString program;
    QStringList startArguments;
};

class StandaloneServiceManagerTest : public StandaloneDaemonTest,
                                     public testing::WithParamInterface<ManagerForm> {};

// The fake service manager starts the real daemon, as launchd or systemd would.
TEST_P(StandaloneServiceManagerTest, InstalledDaemonStartsThroughTheServiceManager) {
    ServerProcessService& daemon = make(GetParam().make(root.filePath("system"), programs()));
    const QString definition = serviceManager->definitionPath();
    QDir().mkpath(QFileInfo(definition).path());
    QFile(definition).open(QIODevice::WriteOnly);

    const int port = freePort();
    start(port);
    ASSERT_EQ(daemon.status(), ServerStatus::running);
    EXPECT_EQ(fakes.calls(GetParam().program), QList<QStringList>({GetParam().startArguments}));
    EXPECT_TRUE(spinUntil([&] { return answersOn(port); }, daemonLimit));
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(port)));

    await(daemon.stopServer());
    EXPECT_TRUE(daemonGone());
    EXPECT_EQ(fakes.calls(GetParam().program).size(), 1); // stopped by message, not by the manager
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StandaloneServiceManagerTest,
    testing::Values(ManagerForm{"launchd",
                                [](const QString& root, const SystemPrograms& programs) {
                                    return std::make_unique<LaunchdServiceManager>(root, programs);
                                },
                                "launchctl", QStringList{"kickstart", "system/com.halvane.server"}},
                    ManagerForm{"systemd",
                                [](const QString& root, const SystemPrograms& programs) {
                                    return std::make_unique<SystemdServiceManager>(root, programs);
                                },
                                "systemctl", QStringList{"start", "com.halvane.server.service"}}),
    [](const testing::TestParamInfo<ManagerForm>& info) { return info.param.name; });
