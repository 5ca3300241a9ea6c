/*
 * Builds the foundation's configuration: the firebase part of the given endpoints goes into a
 * shared provider, and the locales come from the language table.
 */
#include "app/config/DesktopAppConfig.h"

#include "app/config/DesktopFirebaseOptionsProvider.h"
#include "foundation/locales/AppLocales.h"

FoundationConfig desktopAppConfig(const Endpoints& endpoints) {
    FoundationConfig config;
    config.firebaseOptionsProvider = std::make_shared<DesktopFirebaseOptionsProvider>(endpoints.firebase);
    config.supportedLocales = AppLocales::locales();
    return config;
}
