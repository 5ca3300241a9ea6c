/*
 * Runs the tray menu's actions as coroutines around the home widget. An action arrives from the
 * TrayService, goes through handle and ends with actionHandled. Opening and exiting share
 * showWindow, while starting and stopping are handed to the ServerBloc as events. Any wait can
 * outlast the widget, so code that resumes after one checks a QPointer or works from a local copy
 * of the services.
 */
#include "app/presentation/frame/TrayWrapper.h"

#include "app/core/GuardedLaunch.h"
#include "app/core/ProcessExit.h"
#include "app/generated/macos_native_api.g.h"
#include "app/presentation/dialogs/CloseAppDialog.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/tray/TrayService.h"
#include "app/state/server/ServerBloc.h"
#include "foundation/locales/Translate.h"
#include "platform/WindowManager.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

TrayWrapper::TrayWrapper(ServerBloc& serverBloc, FrameServices services, QWidget* home, QWidget* parent)
    : QWidget(parent)
    , _serverBloc(serverBloc)
    , _services(services)
    , _home(home) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Without a home the wrapper is just an empty layout; the tray actions work all the same.
    if (_home)
        layout->addWidget(_home);
    // A slot can't await, so launchGuarded takes over the coroutine that handle returns.
    _subscription = connect(_services.tray, &TrayService::actionStream, this,
                            [this](TrayAction action) { launchGuarded(handle(action)); });
    updateTrayLabels();
}

TrayWrapper::~TrayWrapper() {
    // Cut here, before the members go, so that no late tray action reaches a half-destroyed
    // wrapper.
    disconnect(_subscription);
}

QCoro::Task<void> TrayWrapper::handle(TrayAction action) {
    QPointer<TrayWrapper> self(this);
    switch (action) {
    case TrayAction::openWindow:
        co_await showWindow();
        break;
    // The event is added and not awaited, so actionHandled for start and stop doesn't mean that
    // the server has finished changing state.
    case TrayAction::startServer:
        _serverBloc.add(OnStartServer());
        break;
    case TrayAction::stopServer:
        _serverBloc.add(OnStopServer());
        break;
    case TrayAction::exit:
        co_await confirmExit();
        break;
    }
    // The wrapper may have been destroyed during the wait, and then there is nobody to emit the
    // signal.
    if (self)
        Q_EMIT self->actionHandled(action);
}

QCoro::Task<void> TrayWrapper::showWindow() {
    _services.network->startMonitoring();
    AppLifecycleApi lifecycle(*_services.messenger);
    co_await lifecycle.showInDock();
    _services.windowManager->show();
    _services.windowManager->focus();
}

QCoro::Task<void> TrayWrapper::confirmExit() {
    QPointer<TrayWrapper> self(this);
    // The dialog needs a visible window.
    co_await showWindow();
    // The wrapper may be gone after the wait, and this check must come before any member is read.
    if (!self || !parentWidget())
        co_return;
    // From here on only this copy is used, so the exit carries on even if the wrapper is destroyed
    // while the dialog is open.
    const FrameServices services = _services;
    const bool quit = co_await CloseAppDialog::ask(window(), services.isStandalone());
    if (!quit)
        co_return;
    // In the standalone mode the daemon keeps serving.
    if (!services.isStandalone())
        co_await services.server->stopServer();
    // Awaited before the exit, because nothing after processExit::exit gets to run.
    co_await services.tray->dispose();
    processExit::exit(0);
}

void TrayWrapper::updateTrayLabels() {
    _services.tray->updateLabels(locales::text("tray.open"), locales::text("tray.start_server"),
                                 locales::text("tray.stop_server"), locales::text("tray.exit"));
}

void TrayWrapper::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        updateTrayLabels();
    QWidget::changeEvent(event);
}
