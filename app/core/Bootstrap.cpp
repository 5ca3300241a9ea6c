/*
 * Carries the start from a fresh process to a shown window or a running server. init claims the
 * single-instance port, settles the minimised flag, makes the hidden window and runs the registry
 * and service hooks from Options; handleStartupBehavior, which needs init to have succeeded, then
 * acts on the flag. The flag travels through the startup functions, not through a member. A
 * request to show the window can arrive between these steps, so showRequested holds it until the
 * start is through.
 */
#include "app/core/Bootstrap.h"

#include "app/core/AppModeService.h"
#include "app/core/ErrorHandler.h"
#include "app/core/StartupFlags.h"
#include "app/core/StartupService.h"
#include "app/generated/macos_native_api.g.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/tray/TrayService.h"
#include "foundation/di/ServiceLocator.h"
#include "platform/ConsoleOutput.h"
#include "platform/HostEngine.h"
#include "platform/QtWindowManager.h"
#include "platform/WindowManager.h"

#include <QCoreApplication>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr QSize kWindowSize(935, 515);
const QString kWindowTitle = QStringLiteral("Halvane Desktop");
const QString kStandaloneTitle = QStringLiteral("Halvane Desktop - Standalone");
const QString kMinimizedArgument = QStringLiteral("--minimized");

} // namespace

Bootstrap::Form Bootstrap::currentForm() {
#ifdef Q_OS_MACOS
    return Form::macOS;
#else
    return Form::Linux;
#endif
}

// Leaves registerServices empty, and init skips an empty hook, so a caller that wants the registry
// filled here sets it on the result.
Bootstrap::Options Bootstrap::Options::forThisProcess() {
    Options options;
    options.singleInstancePort = SingleInstance::portForUser(::getuid());
    options.otherUsersPorts = [] {
        return SingleInstance::otherUsersPorts(::getuid());
    };
    options.executableArguments = QCoreApplication::arguments().mid(1);
    options.minimizedVariable = qEnvironmentVariable("HALVANE_MINIMIZED");
    // Runs later, from initializeWindow, so the host has until then to register its window. The
    // throw leaves init, and AppMain::run turns it into the fallback screen.
    options.windowManager = [](HostEngine& engine) -> std::unique_ptr<WindowManager> {
        if (!engine.window())
            throw std::runtime_error("the host has registered no window");
        return std::make_unique<QtWindowManager>(*engine.window());
    };
    options.initServices = [] {
        return StartupService::init();
    };
    return options;
}

Bootstrap::Bootstrap(HostEngine& engine, Options options)
    : _engine(engine)
    , _options(std::move(options)) {}

Bootstrap::~Bootstrap() = default;

QCoro::Task<bool> Bootstrap::init(QStringList args) {
    // 1. One copy per user.
    _singleInstance =
        std::make_unique<SingleInstance>(_options.singleInstancePort, [this] { showRequested(); });
    // The callback given above may run before there is a window; showRequested then just notes the
    // request.
    if (!co_await _singleInstance->ensureSingleInstance())
        co_return false;
    startup::setInstancePort(_options.singleInstancePort);
    // Another user's copy runs on; its server may hold the port this one wants.
    const bool anotherUsersCopy =
        _options.otherUsersPorts && co_await SingleInstance::anyListening(_options.otherUsersPorts());
    // Stored for code outside this class, which can then explain a port that is already taken.
    startup::setAnotherUsersCopyRuns(anotherUsersCopy);
    if (anotherUsersCopy)
        console::printLine(
            QStringLiteral("⚠️ Halvane Desktop already runs for another user on this computer"));

    // 2. The minimised start.
    bool minimized = checkStartMinimized(args, _options.executableArguments, _options.minimizedVariable);
    // The login item is asked last because it needs a call through the messenger; an argument or
    // the variable has already settled the matter.
    if (!minimized && _options.form == Form::macOS)
        minimized = co_await checkMacOSAutoStart();
    // Must be set before logStartupInfo, which prints the flag, and before handleStartupBehavior,
    // which decides by it.
    startup::setStartMinimized(minimized);

    // 3.
    logStartupInfo(args);

    // 4. The window, hidden until the start decides.
    initializeWindow();

    // 5. The registry.
    if (_options.registerServices)
        co_await _options.registerServices();

    // 6. The services; one that fails has said so, and the start goes on.
    if (_options.initServices) {
        // Unlike a failure of registerServices, which leaves init, this one is kept and printed,
        // so init still returns true and the window or server can come up.
        std::exception_ptr failure;
        try {
            co_await _options.initServices();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            console::printLine(QStringLiteral("⚠️ StartupService partially failed: %1")
                                   .arg(ErrorHandler::describe(failure)));
    }

    // 7. After the services, so a minimised standalone start gets the title as well.
    if (locator().isRegistered<AppModeService>() && locator().get<AppModeService>().isStandalone())
        _windowManager->setTitle(kStandaloneTitle);
    co_return true;
}

// One source is enough. The argument must match exactly and the variable must read "true" in lower
// case: "1" or "TRUE" does not minimise the start.
bool Bootstrap::checkStartMinimized(const QStringList& args, const QStringList& executableArguments,
                                    const QString& minimizedVariable) {
    return args.contains(kMinimizedArgument) || executableArguments.contains(kMinimizedArgument) ||
           minimizedVariable == QLatin1String("true");
}

QCoro::Task<bool> Bootstrap::checkMacOSAutoStart() {
    // A start while the application is a login item counts as minimised, whoever launched it.
    try {
        LaunchAtStartupApi api(_engine.binaryMessenger());
        // Awaited inside the try, so a failed reply is caught as well. It counts as not enabled,
        // which makes the start show its window.
        co_return co_await api.launchAtStartupIsEnabled();
    } catch (...) {
        co_return false;
    }
}

void Bootstrap::logStartupInfo(const QStringList& args) const {
    console::printLine(QStringLiteral("🚀 App started with args: %1").arg(console::listText(args)));
    console::printLine(QStringLiteral("🚀 Platform.executableArguments: %1")
                           .arg(console::listText(_options.executableArguments)));
    console::printLine(
        QStringLiteral("🚀 Start minimized: %1")
            .arg(startup::startMinimized() ? QStringLiteral("true") : QStringLiteral("false")));
}

void Bootstrap::initializeWindow() {
    // This hook, unlike the service hooks, is called without a check for being empty, so Options
    // must carry one; calling an empty one throws out of init.
    _windowManager = _options.windowManager(_engine);
    configureHiddenWindow();
}

void Bootstrap::configureHiddenWindow() {
    // Neither centred nor moved: where the window appears is the system's choice.
    _windowManager->setFixedSize(kWindowSize);
    // The plain title for both modes; init replaces it in the standalone mode, which is known only
    // once the services are up.
    _windowManager->setTitle(kWindowTitle);
    _windowManager->hide();
}

QCoro::Task<void> Bootstrap::handleStartupBehavior() {
    // The exception is carried out of the handler because the fallback below awaits, and co_await
    // is not allowed inside a catch block.
    std::exception_ptr failure;
    try {
        if (startup::startMinimized()) {
            ServiceLocator& registry = locator();
            TcpServerService& server = registry.get<TcpServerService>();
            // The stored port has to be set before startServer. When that returns false the tray
            // is left as it is and the window stays hidden; only a throw brings the window up.
            server.setPort(registry.get<SettingsService>().port());
            if (co_await server.startServer())
                registry.get<TrayService>().setServerRunning(true);
        } else {
            co_await showWindowInDock();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        console::printLine(
            QStringLiteral("🍎 Error in macOS startup: %1").arg(ErrorHandler::describe(failure)));
        // After a failed minimised start the user would otherwise have neither a server nor a
        // window to see it in.
        co_await showWindowInDock();
    }
    // Set before the held request is replayed; otherwise showRequested would put it off again and
    // it would be lost to this start.
    _started = true;
    if (_showPending) {
        _showPending = false;
        showRequested();
    }
}

// The Dock call is awaited first, so the window is shown and focused only after it has completed;
// if it throws, the window is not shown here.
QCoro::Task<void> Bootstrap::showWindowInDock() {
    AppLifecycleApi lifecycle(_engine.binaryMessenger());
    co_await lifecycle.showInDock();
    _windowManager->show();
    _windowManager->focus();
}

void Bootstrap::showRequested() {
    // Shows and focuses; the Dock follows once the window gains focus.
    if (!_started || !_windowManager) {
        // A flag and not a count: three requests during the start bring the window up once.
        _showPending = true;
        return;
    }
    _windowManager->show();
    _windowManager->focus();
}
