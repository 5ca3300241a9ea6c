// The application library's entry, called by the host with its engine once the main window and
// the bridge are in place. It returns at once; the start runs on the event loop.
#include "app/config/DesktopAppConfig.h"
#include "app/core/AppMain.h"
#include "app/core/Dependencies.h"
#include "app/core/ErrorHandler.h"
#include "app/core/ErrorHooks.h"
#include "app/core/GuardedLaunch.h"
#include "app/presentation/GuardedWidget.h"
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/services/resources/BundleResources.h"
#include "contract/DescriptorLimit.h"
#include "foundation/di/FoundationDependencies.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/LoggerService.h"
#include "platform/DnsSdServiceAnnouncer.h"
#include "platform/HostEngine.h"
#include "platform/WindowManager.h"

#ifdef HALVANE_TEST_BUILD
#include "app/core/ServerLogPrinter.h"
#include "app/core/TestBuildCommands.h"
#include "app/core/WindowShownPrinter.h"
#include "app/services/server/TcpServerService.h"
#include "platform/InertServiceAnnouncer.h"
#endif

#include <QCoreApplication>
#include <QPointer>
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
            .chown = recorder,
            .rm = recorder};
}

quint16 singleInstancePort() {
    bool ok = false;
    const uint port = qEnvironmentVariableIntValue("HALVANE_TEST_SINGLE_INSTANCE_PORT", &ok);
    return ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : HALVANE_TEST_SINGLE_INSTANCE_PORT;
}

// Where the test's stand-ins for other users' copies listen: a comma-separated list.
QList<quint16> otherUsersPorts() {
    QList<quint16> ports;
    for (const QString& text :
         qEnvironmentVariable("HALVANE_TEST_OTHER_USERS_PORTS").split(u',', Qt::SkipEmptyParts))
        if (const uint port = text.toUInt(); port > 0 && port < 65536)
            ports << static_cast<quint16>(port);
    return ports;
}

// The test build announces nothing on the network of the machine that runs the tests: only on
// the private DNS-SD service a test names (the D-Bus address of its own Avahi).
std::shared_ptr<ServiceAnnouncer> serviceAnnouncer() {
    const QByteArray testBus = qgetenv("HALVANE_TEST_DNSSD_BUS");
    if (testBus.isEmpty())
        return std::make_shared<InertServiceAnnouncer>();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", testBus);
    return std::make_shared<DnsSdServiceAnnouncer>();
}
#else
SystemPrograms systemPrograms() {
    return {};
}

std::shared_ptr<ServiceAnnouncer> serviceAnnouncer() {
    return std::make_shared<DnsSdServiceAnnouncer>();
}

#endif

QCoro::Task<void> registerServices(HostEngine& engine, BundleResources resources, Endpoints endpoints) {
    registerPlatformServices(locator(), engine, systemPrograms(), resources, endpoints);
    locator().registerSingleton<ServiceAnnouncer>(serviceAnnouncer());
    co_await configureFoundationDependencies(desktopAppConfig(endpoints), locator());
    co_await configureDependencies(locator());
}

// The root screen (or what stands in for it) while it is up.
QPointer<QWidget> rootScreen;

void runRootScreen(HostEngine& engine, Bootstrap& bootstrap) {
    // The screens reach the window through the registry; Bootstrap keeps owning it.
    ServiceLocator& registry = locator();
    if (!registry.isRegistered<WindowManager>())
        registry.registerSingleton<WindowManager>(
            std::shared_ptr<WindowManager>(bootstrap.windowManager(), [](WindowManager*) {}));
    rootScreen = HalvaneDesktop::mountGuarded(*engine.window(), registry, engine.binaryMessenger());
#ifdef HALVANE_TEST_BUILD
    new ServerLogPrinter(registry.get<TcpServerService>(), rootScreen.data());
#endif
}

// Every way out ends the event loop first: the system's SIGTERM and the session's end (through
// the host), Quit and the tray's Exit, the fallback screen's button, the hand-over to a running
// copy. Whatever holds a widget, a window or a tray icon must go while the application object
// still exists, so it goes here: the screens first (they use the services and the host's window,
// engine and bridge), then the fallback screen, then the services.
void tearDownWhenTheEventLoopEnds(AppMain& app) {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&app] {
        delete rootScreen.data();
        app.tearDown();
        ErrorHandler::instance().setLogger(nullptr);
        locator().clear();
    });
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
    new TestBuildCommands(locator(), QCoreApplication::instance());
#endif

    const BundleResources resources = BundleResources::forExecutable();
    LoggerService endpointsLogger;
    const Endpoints endpoints = resources.loadEndpoints(endpointsLogger);
    guardedWidget::setSupportEmail(endpoints.supportEmail);

    AppMain::Options options{.bootstrap = Bootstrap::Options::forThisProcess(),
                             .supportEmail = endpoints.supportEmail,
                             .runRootScreen = runRootScreen};
#ifdef HALVANE_TEST_BUILD
    options.bootstrap.singleInstancePort = singleInstancePort();
    options.bootstrap.otherUsersPorts = otherUsersPorts;
#endif
    options.bootstrap.registerServices = [engine, resources, endpoints] {
        return registerServices(*engine, resources, endpoints);
    };

    // Lives as long as the process: the host may end it from any point of the event loop.
    auto* app = new AppMain(*engine, std::move(options));
    tearDownWhenTheEventLoopEnds(*app);
    launchGuarded(app->run());
}

static_assert(std::is_same_v<decltype(&halvane_app_main), HalvaneAppMain>);
