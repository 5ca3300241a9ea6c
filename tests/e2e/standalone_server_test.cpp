// The server service of the standalone mode as the state machine drives it, with the real daemon
// (its recorder build): the start writes the daemon's configuration, starts the daemon and
// installs its service behind a (fake, granted) administrator prompt; a port change restarts the
// daemon, now through its service manager, on the new port.
#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/SystemEventsGuiLoginItem.h"
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "app/services/command/CommandService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "platform/BinaryMessenger.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "tests/e2e/standalone_harness.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <memory>

using namespace halvane::e2e;
using halvane::test::await;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

struct Form {
    const char* name;
    bool macOS;
};

class StandaloneServerTest : public testing::TestWithParam<Form> {
protected:
    StandaloneServerTest() {
        appMode = std::make_unique<AppModeService>(logger, bundle.executable());
        await(appMode->init());
        const QString home = qEnvironmentVariable("HOME");
        const SystemPrograms programs = bundle.programs();
        if (GetParam().macOS) {
            serviceManager = std::make_unique<LaunchdServiceManager>(bundle.path("system"), programs);
            loginItem = std::make_unique<SystemEventsGuiLoginItem>(
                runner, SystemEventsGuiLoginItem::macOSAppBundlePath(bundle.executable()), programs);
        } else {
            serviceManager = std::make_unique<SystemdServiceManager>(bundle.path("system"), programs);
            loginItem =
                std::make_unique<XdgAutostartGuiLoginItem>(bundle.path("config"), bundle.executable());
        }
        QDir().mkpath(QFileInfo(serviceManager->definitionPath()).path());
        QDir().mkpath(bundle.path("tmp"));

        auto options = ServerProcessService::Options::forExecutable(bundle.executable(), home);
        options.programs = programs;
        options.monitorInterval = 100ms;
        daemon = std::make_unique<ServerProcessService>(logger, runner, *serviceManager, options);
        settings = std::make_unique<SettingsService>(logger, preferences, *appMode);
        autoStart = std::make_unique<AutoStartService>(
            logger, *appMode, preferences, messenger, *serviceManager, *loginItem, runner,
            AutoStartService::Options{bundle.executable(), home, bundle.path("tmp")});
        server = std::make_unique<TcpServerService>(
            logger, commands, *appMode, TcpServerService::StandaloneServices{*daemon, *settings, *autoStart});
        server->logStream().listen([this](const LogEntry& entry) { entries << entry.message(); });
    }

    // Stops what a failed test left running, and lets pending status checks finish.
    ~StandaloneServerTest() override { await(server->dispose()); }

    bool waitForEntry(const QString& message) {
        return spinUntil([&] { return entries.contains(message); }, daemonLimit);
    }

    StandaloneBundle bundle;
    RecordingLogger logger;
    QtPreferencesStore preferences{bundle.path("preferences.ini")};
    BinaryMessenger messenger;
    CommandService commands{logger, messenger};
    QtProcessRunner runner;
    std::unique_ptr<AppModeService> appMode;
    std::unique_ptr<ServiceManager> serviceManager;
    std::unique_ptr<GuiLoginItem> loginItem;
    std::unique_ptr<ServerProcessService> daemon;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<AutoStartService> autoStart;
    std::unique_ptr<TcpServerService> server;
    QStringList entries;
};

} // namespace

TEST_P(StandaloneServerTest, FirstStartInstallsTheServiceAndAPortChangeMovesTheDaemon) {
    ASSERT_TRUE(appMode->isStandalone());
    await(settings->init());
    await(server->init());
    await(autoStart->init());
    EXPECT_EQ(server->status(), ServerStatus::stopped);
    EXPECT_FALSE(autoStart->isEnabled());

    // First start: no service yet, so the daemon starts as our child; then the install.
    const int firstPort = freePort();
    ASSERT_TRUE(await(settings->setPort(firstPort)));
    server->setPort(firstPort);
    ASSERT_TRUE(await(server->startServer()));
    EXPECT_EQ(server->status(), ServerStatus::running);
    ASSERT_TRUE(spinUntil([&] { return answersOn(firstPort); }, daemonLimit));
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(firstPort)));
    EXPECT_TRUE(logger.contains("🔍 Server status after start: ServerStatus.running", LogLevel::info));

    EXPECT_TRUE(autoStart->isEnabled());
    QFile definition(serviceManager->definitionPath());
    ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
    EXPECT_EQ(definition.readAll(),
              serviceManager->definitionText(bundle.daemonPath(), qEnvironmentVariable("HOME")).toUtf8());

    // A new port while running, as the state machine does it.
    int secondPort = freePort();
    while (secondPort == firstPort)
        secondPort = freePort();
    ASSERT_TRUE(await(settings->setPort(secondPort)));
    server->setPort(secondPort);
    await(server->stopServer());
    ASSERT_TRUE(bundle.daemonGone());
    QTest::qWait(200);
    ASSERT_TRUE(await(server->startServer()));

    // Installed now: the service manager started it.
    const QString manager = GetParam().macOS ? "launchctl" : "systemctl";
    EXPECT_EQ(bundle.fakes().calls(manager).last().first(), GetParam().macOS ? "kickstart" : "start");
    ASSERT_TRUE(spinUntil([&] { return answersOn(secondPort); }, daemonLimit));
    EXPECT_EQ(exchange(firstPort, "ZELK:2.2.0:status"), "");
    EXPECT_EQ(bundle.daemonsRunning(), 1);

    await(server->dispose());
    EXPECT_TRUE(bundle.daemonGone());
    EXPECT_EQ(server->status(), ServerStatus::stopped);
}

INSTANTIATE_TEST_SUITE_P(Forms, StandaloneServerTest,
                         testing::Values(Form{"macOS", true}, Form{"Linux", false}),
                         [](const testing::TestParamInfo<Form>& info) { return info.param.name; });
