// The application library's entry, called by the host with its engine once the main window and
// the bridge are in place.
//
// Until the start-up sequence and the screens exist, the entry composes the services built so
// far, initialises them in their start-up order and starts the command server on the stored
// port, so the product serves phones; the window stays hidden.
#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/GuiLoginItem.h"
#include "app/services/command/CommandService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/ServiceManager.h"
#include "app/services/system/SystemForms.h"
#include "foundation/services/LoggerService.h"
#include "platform/HostEngine.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace {

const QString tag = QStringLiteral("App");

// The application's services, built in the order their collaborators need.
struct Services {
    explicit Services(HostEngine& engine)
        : commands(logger, engine.binaryMessenger())
        , autoStart(logger, appMode, preferences, engine.binaryMessenger(), *serviceManager, *guiLoginItem,
                    processRunner) {}

    LoggerService logger;
    QtPreferencesStore preferences;
    QtProcessRunner processRunner;
    AppModeService appMode{logger};
    std::unique_ptr<ServiceManager> serviceManager = serviceManagerFor(thisOsForm());
    std::unique_ptr<GuiLoginItem> guiLoginItem =
        guiLoginItemFor(thisOsForm(), processRunner, QCoreApplication::applicationFilePath());
    CommandService commands;
    ServerProcessService serverProcess{logger, processRunner, *serviceManager};
    AutoStartService autoStart;
    SettingsService settings{logger, preferences, appMode};
    TcpServerService server{logger, commands, appMode,
                            TcpServerService::StandaloneServices{serverProcess, settings, autoStart}};
};

// Reachable for the life of the process; never destroyed, since the host may end the process
// from any point of the event loop.
Services* services = nullptr;

// One failing step is logged and the rest go on, as the start-up sequence does.
QCoro::Task<void> safeInit(LoggerService& logger, QCoro::Task<void> step) {
    try {
        co_await std::move(step);
    } catch (const std::exception& error) {
        logger.log(QStringLiteral("❌ Error initializing: %1").arg(QString::fromUtf8(error.what())), tag,
                   LogLevel::error);
    }
}

QCoro::Task<void> start(Services& s) {
    co_await s.logger.init();
    co_await safeInit(s.logger, s.settings.init());
    co_await safeInit(s.logger, s.appMode.init());
    co_await safeInit(s.logger, s.commands.init());
    co_await safeInit(s.logger, s.server.init());
    co_await safeInit(s.logger, s.autoStart.init());

    s.server.setPort(s.settings.port());
    co_await s.server.startServer();
}

} // namespace

extern "C" Q_DECL_EXPORT void halvane_app_main(HostEngine* engine) {
    std::printf("🚀 App started with args: [%s]\n", qPrintable(engine->arguments().join(QStringLiteral(", "))));
    std::fflush(stdout);

    services = new Services(*engine);
    QCoro::connect(start(*services), &services->logger, [] {});
}

static_assert(std::is_same_v<decltype(&halvane_app_main), HalvaneAppMain>);
