// The application library's entry, called by the host with its engine once the main window and
// the bridge are in place. It returns at once; the start runs on the event loop.
#include "app/config/DesktopAppConfig.h"
#include "app/core/AppMain.h"
#include "app/core/Dependencies.h"
#include "app/core/ErrorHooks.h"
#include "app/core/GuardedLaunch.h"
#include "app/presentation/GuardedWidget.h"
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/services/resources/BundleResources.h"
#include "contract/DescriptorLimit.h"
#include "foundation/di/FoundationDependencies.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/LoggerService.h"
#include "platform/HostEngine.h"
#include "platform/WindowManager.h"

#ifdef HALVANE_TEST_BUILD
#include "app/core/ServerLogPrinter.h"
#include "app/core/WindowShownPrinter.h"
#include "app/services/server/TcpServerService.h"
#endif

#include <QCoreApplication>
#include <type_traits>

namespace {

#ifdef HALVANE_TEST_BUILD
// The test build: every system program is the recorder, and the single-instance port is the
// test's own, so parallel tests and a developer's running copy never meet.
SystemPrograms systemPrograms() {
    const QString recorder = QStringLiteral(HALVANE_RECORDER_PROGRAM);
    return {.pgrep = recorder,
            .osascript = recorder,
            .launchctl = recorder,
            .socketfilterfw = recorder,
            .pkexec = recorder,
            .sh = recorder,
            .systemctl = recorder,
            .cp = recorder,
            .chmod = recorder,
            .chown = recorder};
}

quint16 singleInstancePort() {
    bool ok = false;
    const uint port = qEnvironmentVariableIntValue("HALVANE_TEST_SINGLE_INSTANCE_PORT", &ok);
    return ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : HALVANE_TEST_SINGLE_INSTANCE_PORT;
}
#else
SystemPrograms systemPrograms() {
    return {};
}

quint16 singleInstancePort() {
    return SingleInstance::kDefaultPort;
}
#endif

QCoro::Task<void> registerServices(HostEngine& engine, BundleResources resources, Endpoints endpoints) {
    registerPlatformServices(locator(), engine, systemPrograms(), resources, endpoints);
    co_await configureFoundationDependencies(desktopAppConfig(endpoints), locator());
    co_await configureDependencies(locator());
}

void runRootScreen(HostEngine& engine, Bootstrap& bootstrap) {
    // The screens reach the window through the registry; Bootstrap keeps owning it.
    ServiceLocator& registry = locator();
    if (!registry.isRegistered<WindowManager>())
        registry.registerSingleton<WindowManager>(
            std::shared_ptr<WindowManager>(bootstrap.windowManager(), [](WindowManager*) {}));
    HalvaneDesktop* root =
        HalvaneDesktop::mount(*engine.window(), registry,
                              HalvaneDesktop::Services::fromRegistry(registry, engine.binaryMessenger()));
#ifdef HALVANE_TEST_BUILD
    new ServerLogPrinter(registry.get<TcpServerService>(), root);
#endif
    // The host's window outlives its engine and bridge; the screens that use them go first.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, root,
                     [root] { delete root; });
}

} // namespace

extern "C" Q_DECL_EXPORT void halvane_app_main(HostEngine* engine) {
    installErrorHooks();
    // The in-app server holds a descriptor per phone.
    contract::raiseDescriptorLimit();
#ifdef HALVANE_TEST_BUILD
    if (engine->window())
        new WindowShownPrinter(engine->window(), qEnvironmentVariable("HALVANE_TEST_PRESS_START") == "1",
                               qEnvironmentVariable("HALVANE_TEST_PRESS_ON_BANNER"));
#endif

    const BundleResources resources = BundleResources::forExecutable();
    LoggerService endpointsLogger;
    const Endpoints endpoints = resources.loadEndpoints(endpointsLogger);
    guardedWidget::setSupportEmail(endpoints.supportEmail);

    AppMain::Options options{.bootstrap = Bootstrap::Options::forThisProcess(),
                             .supportEmail = endpoints.supportEmail,
                             .runRootScreen = runRootScreen};
    options.bootstrap.singleInstancePort = singleInstancePort();
    options.bootstrap.registerServices = [engine, resources, endpoints] {
        return registerServices(*engine, resources, endpoints);
    };

    // Lives as long as the process: the host may end it from any point of the event loop.
    auto* app = new AppMain(*engine, std::move(options));
    launchGuarded(app->run());
}

static_assert(std::is_same_v<decltype(&halvane_app_main), HalvaneAppMain>);
