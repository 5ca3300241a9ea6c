#include "host/MainWindow.h"

#include "host/bridge/AppLifecycleApiSetup.h"
#include "host/bridge/AppReopenApi.h"
#include "host/bridge/LaunchAtStartupApiSetup.h"
#include "host/bridge/PowerCommandsApiSetup.h"
#include "platform/WindowCloseRequest.h"

#include <QCloseEvent>
#include <QTimer>
#include <chrono>

using namespace std::chrono_literals;

namespace host {

namespace {

// The frame the window starts with; the application library sets its own size at start.
constexpr QSize initialSize(935, 515);
constexpr auto warmUpDelay = 1s;

} // namespace

MainWindow::MainWindow(AppDelegate& delegate, HostFacilities facilities, ApplicationEntry entry,
                       QStringList arguments, QWidget* parent)
    : QWidget(parent)
    , _delegate(delegate)
    , _facilities(std::move(facilities)) {
    startEngine(std::move(entry), std::move(arguments));
    resize(initialSize);
    scheduleSystemEventsWarmUp();
    installBridgeHandlers();
    _delegate.setAppReopenApi(std::make_unique<AppReopenApi>(_engine->binaryMessenger()));
    registerPlatformFacilities();
}

MainWindow::~MainWindow() {
    // The delegate outlives the window; its re-open client must not outlive the messenger.
    _delegate.setAppReopenApi(nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (_delegate.isTerminating()) {
        event->accept();
        return;
    }
    event->ignore();
    // The application handles the close button once it listens; until then the window hides.
    if (property(windowCloseRequest::kHandledByAppProperty).toBool()) {
        QEvent request(windowCloseRequest::kEventType);
        QCoreApplication::sendEvent(this, &request);
        return;
    }
    hide();
}

void MainWindow::startEngine(ApplicationEntry entry, QStringList arguments) {
    _engine = std::make_unique<HostEngine>(std::move(arguments));
    // The library runs from the event loop, after the set-up below and the hidden-start
    // decision, so its first request finds the handlers in place.
    QMetaObject::invokeMethod(
        this, [this, entry = std::move(entry)] { entry(*_engine); }, Qt::QueuedConnection);
}

void MainWindow::scheduleSystemEventsWarmUp() {
    if (!_facilities.programs.warmUp)
        return;
    QTimer::singleShot(warmUpDelay, this, [this] {
        const ProgramCall& call = *_facilities.programs.warmUp;
        // Best effort: a warm-up that cannot start leaves the first real call slower, no worse.
        static_cast<void>(_facilities.processRunner.startAndForget(call.program, call.arguments));
    });
}

void MainWindow::installBridgeHandlers() {
    BinaryMessenger& messenger = _engine->binaryMessenger();
    _powerCommandsApi =
        std::make_unique<HostPowerCommandsApi>(_facilities.processRunner, _facilities.programs);
    _launchAtStartupApi =
        std::make_unique<HostLaunchAtStartupApi>(_facilities.loginItem, _facilities.preferences);
    _appLifecycleApi =
        std::make_unique<HostAppLifecycleApi>(_facilities.application, _facilities.preferences);
    PowerCommandsApiSetup::setUp(messenger, _powerCommandsApi.get());
    LaunchAtStartupApiSetup::setUp(messenger, _launchAtStartupApi.get());
    AppLifecycleApiSetup::setUp(messenger, _appLifecycleApi.get());
}

void MainWindow::registerPlatformFacilities() {
    _engine->registerWindow(*this);
}

} // namespace host
