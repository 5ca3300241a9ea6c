#include "app/presentation/frame/AppReopenHandler.h"

#include "app/services/network/NetworkInfoService.h"
#include "platform/WindowManager.h"

#include <QPointer>
#include <QTimer>

AppReopenHandler::AppReopenHandler(NetworkInfoService& network, WindowManager& windowManager)
    : _network(network)
    , _windowManager(windowManager)
    , _scheduler([](std::function<void()> work) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
    }) {}

void AppReopenHandler::onAppReopen() {
    // The window manager outlives a handler only while the frame lives; a late turn finds it gone.
    QPointer<NetworkInfoService> network(&_network);
    QPointer<WindowManager> windowManager(&_windowManager);
    _scheduler([network, windowManager] {
        if (network)
            network->startMonitoring();
        if (windowManager) {
            windowManager->show();
            windowManager->focus();
        }
    });
}
