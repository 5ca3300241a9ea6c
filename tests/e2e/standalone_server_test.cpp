// The server service of the standalone mode as the state machine drives it, with the real daemon
// (its recorder build): the person's start writes the daemon's configuration and installs its
// service behind a (fake) administrator prompt: launchd's for the next system start after a
// direct start, systemd's first, since it starts the unit's daemon itself. A port change
// restarts the daemon, now through its service manager, on the new port. Exactly one daemon
// runs throughout.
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

#include <QProcess>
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
            QDir().mkpath(bundle.path("system/run/systemd/system")); // systemd runs this system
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

    int adminPrompts() { return int(bundle.fakes().calls(GetParam().macOS ? "osascript" : "pkexec").size()); }

    void ready() {
        ASSERT_TRUE(appMode->isStandalone());
        await(settings->init());
        await(server->init());
        await(autoStart->init());
        bundle.fakes().clearCalls("osascript"); // the login item's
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
    ready();
    EXPECT_EQ(server->status(), ServerStatus::stopped);
    EXPECT_FALSE(autoStart->isEnabled());

    // The person's first start: one prompt, and the service installed.
    const int firstPort = freePort();
    ASSERT_TRUE(await(settings->setPort(firstPort)));
    server->setPort(firstPort);
    ASSERT_TRUE(await(server->startServer(RequestedBy::person)));
    EXPECT_EQ(server->status(), ServerStatus::running);
    ASSERT_TRUE(spinUntil([&] { return answersOn(firstPort); }, daemonLimit));
    EXPECT_TRUE(waitForEntry(QStringLiteral("Listening on port %1").arg(firstPort)));
    EXPECT_TRUE(logger.contains("🔍 Server status after start: ServerStatus.running", LogLevel::info));
    EXPECT_EQ(adminPrompts(), 1);
    EXPECT_TRUE(autoStart->isEnabled());
    QFile definition(serviceManager->definitionPath());
    ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
    EXPECT_EQ(definition.readAll(),
              serviceManager->definitionText(bundle.daemonPath(), qEnvironmentVariable("HOME")).toUtf8());
    if (GetParam().macOS) {
        // launchd starts its daemon at the next system start; until then ours runs.
        EXPECT_EQ(bundle.serviceDaemon(), 0);
        EXPECT_TRUE(entries.contains(QStringLiteral("Server started on port %1").arg(firstPort)));
    } else {
        // The unit's daemon, and no other: the one systemctl shows and a reboot brings back.
        EXPECT_EQ(bundle.daemons(), QList<qint64>({bundle.serviceDaemon()}));
        EXPECT_TRUE(entries.contains("Server started via systemd"));
    }
    EXPECT_EQ(bundle.daemonsRunning(), 1);

    // A new port while running, as the state machine does it: no prompt.
    int secondPort = freePort();
    while (secondPort == firstPort)
        secondPort = freePort();
    ASSERT_TRUE(await(settings->setPort(secondPort)));
    server->setPort(secondPort);
    await(server->stopServer());
    ASSERT_TRUE(bundle.daemonGone());
    QTest::qWait(200);
    ASSERT_TRUE(await(server->startServer()));
    EXPECT_EQ(adminPrompts(), 1);

    // Installed now: the service manager started it, without asking for a password.
    const QStringList started = bundle.fakes().calls(GetParam().macOS ? "launchctl" : "systemctl").last();
    EXPECT_EQ(started, GetParam().macOS
                           ? QStringList({"kickstart", "system/com.halvane.server"})
                           : QStringList({"--no-ask-password", "start", "com.halvane.server.service"}));
    ASSERT_TRUE(spinUntil([&] { return answersOn(secondPort); }, daemonLimit));
    EXPECT_EQ(exchange(firstPort, "ZELK:2.2.0:status"), "");
    EXPECT_EQ(bundle.daemons(), QList<qint64>({bundle.serviceDaemon()}));

    await(server->dispose());
    EXPECT_TRUE(bundle.daemonGone());
    EXPECT_EQ(server->status(), ServerStatus::stopped);
}

// The prompt refused: our own daemon serves, the window says it runs only while the user is
// logged in, and nothing but another press of Start asks again.
TEST_P(StandaloneServerTest, RefusedPromptLeavesOneDaemonOfOurOwnAndIsNotAskedAgain) {
    ready();
    const QString prompt = GetParam().macOS ? "osascript" : "pkexec";
    bundle.fakes().setHook(prompt, "");
    bundle.fakes().setExitCode(prompt, GetParam().macOS ? 1 : 126);
    const int port = freePort();
    ASSERT_TRUE(await(settings->setPort(port)));
    server->setPort(port);

    ASSERT_TRUE(await(server->startServer(RequestedBy::person)));
    ASSERT_TRUE(spinUntil([&] { return answersOn(port); }, daemonLimit));
    EXPECT_EQ(adminPrompts(), 1);
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_FALSE(QFile::exists(serviceManager->definitionPath()));
    EXPECT_EQ(bundle.daemonsRunning(), 1);
    EXPECT_EQ(bundle.serviceDaemon(), 0);
    EXPECT_TRUE(waitForEntry(
        "The server runs only while you are logged in: it is not installed as a system service"));

    // A restart on the same port, as a port change does it: nobody is asked.
    await(server->stopServer());
    ASSERT_TRUE(bundle.daemonGone());
    ASSERT_TRUE(await(server->startServer()));
    EXPECT_EQ(adminPrompts(), 1);
    EXPECT_EQ(bundle.daemonsRunning(), 1);

    await(server->dispose());
    EXPECT_TRUE(bundle.daemonGone());
}

// A process named like the daemon that does not answer (another user's, a leftover) is not ours:
// the window does not show it as running, and the start brings up ours.
TEST_P(StandaloneServerTest, ProcessOfTheDaemonsNameThatDoesNotAnswerIsNotTheServer) {
    ready();
    const int port = freePort();
    ASSERT_TRUE(await(settings->setPort(port)));
    await(settings->syncServerConfig());
    // A stand-in with the daemon's name that listens nowhere: cat, waiting for its input.
    QFile::remove(bundle.daemonPath());
    ASSERT_TRUE(QFile::link("/bin/cat", bundle.daemonPath()));
    QProcess impostor;
    impostor.start(bundle.daemonPath(), {});
    ASSERT_TRUE(impostor.waitForStarted());
    ASSERT_TRUE(spinUntil([&] { return bundle.daemonsRunning() == 1; }, daemonLimit));

    EXPECT_FALSE(await(daemon->checkServerStatus()));
    EXPECT_EQ(server->status(), ServerStatus::stopped);
    EXPECT_TRUE(waitForEntry(
        QStringLiteral("A process named \"Halvane Server\" runs but does not answer on port %1").arg(port)));
    impostor.kill();
    impostor.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Forms, StandaloneServerTest,
                         testing::Values(Form{"macOS", true}, Form{"Linux", false}),
                         [](const testing::TestParamInfo<Form>& info) { return info.param.name; });
