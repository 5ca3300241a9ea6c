/*
 * Gathers what the frame works with from the registry into one plain struct of pointers, which
 * owns none of the services. Needed services are fetched directly, while the others stay null when
 * they are not registered, so their users have to check.
 */
#include "app/presentation/frame/FrameServices.h"

#include "app/core/AppModeService.h"
#include "app/core/AppVersion.h"
#include "app/services/command/CommandService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/phones/PhonesService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/tray/TrayService.h"
#include "app/services/update/UpdateService.h"
#include "foundation/config/Endpoints.h"
#include "foundation/di/ServiceLocator.h"
#include "platform/PreferencesStore.h"
#include "platform/UrlOpener.h"
#include "platform/WindowManager.h"

namespace {

template <typename T> T* optional(ServiceLocator& registry) {
    return registry.isRegistered<T>() ? &registry.get<T>() : nullptr;
}

} // namespace

bool FrameServices::isStandalone() const {
    // Without a mode service the answer is false, so the title is the ordinary one.
    return appMode && appMode->isStandalone();
}

FrameServices FrameServices::fromRegistry(ServiceLocator& registry, BinaryMessenger& messenger) {
    FrameServices services;
    // These five go straight to get, so a missing one throws before a half-filled struct can be
    // returned.
    services.windowManager = &registry.get<WindowManager>();
    services.tray = &registry.get<TrayService>();
    services.network = &registry.get<NetworkInfoService>();
    services.server = &registry.get<TcpServerService>();
    services.appMode = &registry.get<AppModeService>();
    services.updates = optional<UpdateService>(registry);
    services.commands = optional<CommandService>(registry);
    services.phones = optional<PhonesService>(registry);
    services.urlOpener = optional<UrlOpener>(registry);
    services.preferences = optional<PreferencesStore>(registry);
    // DesktopApp still uses the messenger in its destructor, so it must outlive the frame.
    services.messenger = &messenger;
    if (const auto* endpoints = optional<Endpoints>(registry))
        services.downloadPage = endpoints->downloadPageUrl;
    services.version = bundleVersion();
    return services;
}
