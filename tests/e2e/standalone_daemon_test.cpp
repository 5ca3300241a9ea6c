// The application's daemon manager against the real daemon (its recorder build): started as a
// child or by a fake service manager, spoken to over loopback as a phone would, followed through
// its log file and stopped with the stop message.
#include "app/core/AppModeService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "tests/e2e/standalone_harness.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ServiceManagerForms.h"

#include <functional>
#include <memory>

using namespace halvane::e2e;
using halvane::test::await;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

class StandaloneDaemonTest : public testing::Test {
protected:
    StandaloneDaemonTest() {
        appMode = std::make_unique<AppModeService>(quietLogger, bundle.executable());
        await(appMode->init());
        EXPECT_TRUE(appMode->isStandalone());
        settings = std::make_unique<SettingsService>(quietLogger, preferences, *appMode);
    }

    // Stops what a failed test left running, and lets pending status checks finish.
    ~StandaloneDaemonTest() override {
        if (service)
            await(service->dispose());
    }

    ServerProcessService& make(std::unique_ptr<ServiceManager> manager) {
        serviceManager = std::move(manager);
        auto options =
            ServerProcessService::Options::forExecutable(bundle.executable(), qEnvironmentVariable("HOME"));
        options.programs = bundle.programs();
        options.monitorInterval = 100ms;
        service = std::make_unique<ServerProcessService>(logger, runner, *serviceManager, options);
        QObject::connect(service.get(), &ServerProcessService::logStream,
                         [this](const LogEntry& entry) { entries << entry.message(); });
        return *service;
    }

    // The daemon's definition is not installed, so starts are direct.
    ServerProcessService& directService() {
        return make(std::make_unique<LaunchdServiceManager>(bundle.path("system"), bundle.programs()));
    }

    // The standalone start as the server service does it: configuration, port, start.
    void start(int port) {
        ASSERT_TRUE(await(settings->setPort(port)));
        await(settings->syncServerConfig());
        service->setPort(settings->port());
        await(service->startServer(RequestedBy::person));
    }

    bool waitForEntry(const QString& message) {
        return spinUntil([&] { return entries.contains(message); }, daemonLimit);
    }

    StandaloneBundle bundle;
    RecordingLogger logger, quietLogger;
    QtPreferencesStore preferences{bundle.path("preferences.ini")};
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
    EXPECT_EQ(bundle.daemonsRunning(), 1);

    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(phone.waitForConnected(2000));
    phone.write("ZELK:2.2.0:subscribe");
    ASSERT_TRUE(phone.waitForReadyRead(int(daemonLimit.count())));
    EXPECT_EQ(phone.readAll(), "ZELK:ok\n");

    // The log the daemon writes under our HOME reaches the log stream without its time stamps.
    for (const QString& line :
         {QStringLiteral("📋 Loaded port %1 from config").arg(port), QStringLiteral("=== Halvane Server ==="),
          QStringLiteral("Listening on port %1").arg(port), QStringLiteral("[STATUS] Check from 127.0.0.1"),
          QStringLiteral("[+] Device connected: 127.0.0.1 (app v2.2.0)")})
        EXPECT_TRUE(waitForEntry(line)) << line.toStdString() << "\n" << entries.join('\n').toStdString();

    await(daemon.stopServer());
    EXPECT_EQ(daemon.status(), ServerStatus::stopped);
    EXPECT_TRUE(bundle.daemonGone());
    EXPECT_TRUE(phone.state() == QAbstractSocket::UnconnectedState ||
                phone.waitForDisconnected(int(daemonLimit.count())));
    EXPECT_TRUE(StandaloneBundle::daemonLog().contains("Stop requested via TCP\n"));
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
    ASSERT_TRUE(await(settings->setPort(newPort)));
    daemon.setPort(newPort);
    await(daemon.stopServer());
    EXPECT_EQ(daemon.status(), ServerStatus::stopped);
    ASSERT_TRUE(bundle.daemonGone()) << "the daemon on the old port is still running";
    QTest::qWait(200);
    await(daemon.startServer());
    ASSERT_EQ(daemon.status(), ServerStatus::running);

    ASSERT_TRUE(spinUntil([&] { return answersOn(newPort); }, daemonLimit));
    EXPECT_EQ(exchange(oldPort, "ZELK:2.2.0:status"), "");
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(newPort)));

    await(daemon.stopServer());
    EXPECT_TRUE(bundle.daemonGone());
}

TEST_F(StandaloneDaemonTest, DaemonRunningAtStartUpIsFoundFollowedAndStopped) {
    const int port = freePort();
    ASSERT_TRUE(await(settings->setPort(port)));
    await(settings->syncServerConfig());
    // The system started it before us.
    ASSERT_EQ(bundle.fakes().runShell(bundle.fakes().path("launchctl") + " kickstart"), 0);
    ASSERT_TRUE(spinUntil([&] { return answersOn(port); }, daemonLimit));

    ServerProcessService& daemon = directService();
    await(daemon.init());
    EXPECT_EQ(daemon.status(), ServerStatus::running);
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(port)));

    await(daemon.stopServer());
    EXPECT_TRUE(bundle.daemonGone());
    EXPECT_EQ(daemon.status(), ServerStatus::stopped);
}

namespace {

class StandaloneServiceManagerTest : public StandaloneDaemonTest,
                                     public testing::WithParamInterface<halvane::test::ServiceManagerForm> {};

} // namespace

// The fake service manager starts the real daemon, as launchd or systemd would.
TEST_P(StandaloneServiceManagerTest, InstalledDaemonStartsThroughTheServiceManager) {
    ServerProcessService& daemon = make(GetParam().make(bundle.path("system"), bundle.programs()));
    const QString definition = serviceManager->definitionPath();
    QDir().mkpath(QFileInfo(definition).path());
    QFile(definition).open(QIODevice::WriteOnly);

    const int port = freePort();
    start(port);
    ASSERT_EQ(daemon.status(), ServerStatus::running);
    EXPECT_EQ(bundle.fakes().calls(GetParam().program), QList<QStringList>({GetParam().startArguments}));
    EXPECT_TRUE(spinUntil([&] { return answersOn(port); }, daemonLimit));
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(port)));

    await(daemon.stopServer());
    EXPECT_TRUE(bundle.daemonGone());
    EXPECT_EQ(bundle.fakes().calls(GetParam().program).size(), 1); // stopped by message, not by the manager
}

INSTANTIATE_TEST_SUITE_P(Forms, StandaloneServiceManagerTest, halvane::test::everyServiceManagerForm(),
                         halvane::test::serviceManagerFormName);
