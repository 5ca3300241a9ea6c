/*
 * Collects what the header needs from the registry into a plain struct of borrowed pointers and
 * copied addresses. Each service is optional, so the header can be built from a registry that
 * holds only some of them.
 */
#include "app/presentation/header/HeaderServices.h"

#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/docs/DocsService.h"
#include "app/services/phones/PhonesService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/update/UpdateService.h"
#include "app/services/webremote/WebRemoteService.h"
#include "foundation/config/Endpoints.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/LocalizationService.h"
#include "platform/UrlOpener.h"

namespace {
// Checks the registration before asking for the service, so a missing one becomes a null pointer.
// The pointer refers to the registry's own object, and the caller must not delete it.
template <typename T> T* optional(ServiceLocator& registry) {
    return registry.isRegistered<T>() ? &registry.get<T>() : nullptr;
}
} // namespace

HeaderServices HeaderServices::fromRegistry(ServiceLocator& registry) {
    HeaderServices services;
    services.docs = optional<DocsService>(registry);
    services.updates = optional<UpdateService>(registry);
    services.autoStart = optional<AutoStartService>(registry);
    services.appMode = optional<AppModeService>(registry);
    // The header works with the facility behind the service, so the service has to be there before
    // it can be asked for it.
    if (auto* localization = optional<LocalizationService>(registry))
        services.localization = localization->facility();
    services.urlOpener = optional<UrlOpener>(registry);
    services.settings = optional<SettingsService>(registry);
    services.phones = optional<PhonesService>(registry);
    services.webRemote = optional<WebRemoteService>(registry);
    // The addresses are copied out, so the struct keeps no pointer to Endpoints; without it they
    // stay empty.
    if (const auto* endpoints = optional<Endpoints>(registry)) {
        services.playStoreUrl = endpoints->playStoreUrl;
        services.appStoreUrl = endpoints->appStoreUrl;
        services.downloadPageUrl = endpoints->downloadPageUrl;
    }
    return services;
}
