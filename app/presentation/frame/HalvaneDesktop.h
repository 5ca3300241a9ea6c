#pragma once

#include "app/presentation/frame/FrameServices.h"
#include "app/presentation/header/HeaderServices.h"
#include "app/presentation/home/HomeServices.h"

#include <QWidget>

class AppHeader;
class AppHome;
class BlocsWrapper;
class DeferredWidget;
class DesktopApp;
class PendingActionPresenter;
class RefusalPresenter;
class ServiceLocator;
class TrayWrapper;

// The root screen, from the outside in: the state machines (BlocsWrapper), the localization
// wrapper, the application frame (DesktopApp) and, as its home, the tray wrapper around the
// main screen with the header in its place. A main screen or header that fails to build is
// replaced by an ErrorWidgetScreen; the rest keeps working. The main screen and the header are
// built just before the window is first shown: a hidden start serves phones without them.
class HalvaneDesktop : public QWidget {
    Q_OBJECT
public:
    struct Services {
        FrameServices frame;
        HomeServices home;
        HeaderServices header;

        static Services fromRegistry(ServiceLocator& registry, BinaryMessenger& messenger);
    };

    HalvaneDesktop(ServiceLocator& registry, Services services, QWidget* parent = nullptr);
    // The screens go before the state machines they use.
    ~HalvaneDesktop() override;

    // Fills `window` with a new root screen (the window gets a layout when it has none).
    static HalvaneDesktop* mount(QWidget& window, ServiceLocator& registry, Services services);
    // The same with the services from the registry. When the root screen cannot be built, its
    // failure goes to ErrorHandler and the window shows an ErrorWidgetScreen in its place, not
    // an empty window; that is what it returns then.
    static QWidget* mountGuarded(QWidget& window, ServiceLocator& registry, BinaryMessenger& messenger);

    BlocsWrapper* blocs() const { return _blocs; }
    DesktopApp* desktopApp() const { return _desktopApp; }
    TrayWrapper* trayWrapper() const { return _trayWrapper; }
    // The main screen and the header, built now if the window has not been shown yet; none when
    // it failed to build.
    AppHome* appHome() const;
    AppHeader* header() const;
    // Whether they have been built.
    bool screensBuilt() const;
    // None without a command service.
    PendingActionPresenter* pendingAction() const { return _pendingAction; }
    // None without a phones service.
    RefusalPresenter* refusals() const { return _refusals; }

private:
    BlocsWrapper* _blocs;
    DeferredWidget* _home;
    AppHome* _appHome = nullptr;
    AppHeader* _header = nullptr;
    TrayWrapper* _trayWrapper;
    DesktopApp* _desktopApp;
    PendingActionPresenter* _pendingAction = nullptr;
    RefusalPresenter* _refusals = nullptr;
    QWidget* _wrappers;
};
