#pragma once

#include <QString>
#include <QUrl>

class AppModeService;
class BinaryMessenger;
class CommandService;
class NetworkInfoService;
class PhonesService;
class PreferencesStore;
class ServiceLocator;
class TcpServerService;
class TrayService;
class UpdateService;
class UrlOpener;
class WindowManager;

// What the application frame and the tray wrapper work with. The window manager, the tray, the
// network monitor and the bridge are needed; a missing update service reports no updates.
struct FrameServices {
    WindowManager* windowManager = nullptr;
    TrayService* tray = nullptr;
    NetworkInfoService* network = nullptr;
    TcpServerService* server = nullptr;
    AppModeService* appMode = nullptr;
    UpdateService* updates = nullptr;
    // The power action that waits out its delay; none: no banner.
    CommandService* commands = nullptr;
    // The phones that were refused; none: no notice.
    PhonesService* phones = nullptr;
    BinaryMessenger* messenger = nullptr;
    UrlOpener* urlOpener = nullptr;
    // Its failed writes are told in the window; none: nothing is told.
    PreferencesStore* preferences = nullptr;
    // Opened by the update dialog; empty: not configured.
    QUrl downloadPage;
    QString version;

    bool isStandalone() const;

    // From the application's registry; throws when a needed service is not registered.
    static FrameServices fromRegistry(ServiceLocator& registry, BinaryMessenger& messenger);
};
