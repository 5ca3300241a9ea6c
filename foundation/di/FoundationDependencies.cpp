/*
 * Registers the foundation services and then waits until the registry is ready. Most entries are
 * factories that fetch their dependencies from the registry when they run, so their order here
 * matters less than what is registered by then. HttpClient, Endpoints, AssetLocator and
 * BinaryMessenger are used but not registered here, so the caller has to supply them. The
 * factories keep a reference to the registry, which must therefore outlive them.
 */
#include "foundation/di/FoundationDependencies.h"

#include "foundation/config/Endpoints.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/locales/LocalizationFacility.h"
#include "foundation/locales/SafeAssetLoader.h"
#include "foundation/services/FirebaseCrashlyticsService.h"
#include "foundation/services/FirebaseService.h"
#include "foundation/services/GuidesService.h"
#include "foundation/services/LocalizationService.h"
#include "foundation/services/LoggerService.h"
#include "foundation/services/NavigationModeService.h"
#include "foundation/services/RemoteConfigService.h"
#include "platform/AssetLocator.h"
#include "platform/BinaryMessenger.h"
#include "platform/HttpClient.h"
#include "platform/PreferencesStore.h"
#include "platform/RemoteConfigClient.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// The localization service with the facility it waits for and the loader that reports to it;
// they live and die together.
struct Localization {
    // Members are destroyed in reverse order: the facility first, then the loader it was given,
    // then the service the loader was given. Keep this order when adding one.
    std::shared_ptr<LocalizationService> service;
    std::unique_ptr<SafeAssetLoader> loader;
    std::unique_ptr<LocalizationFacility> facility;
};

QString remoteConfigCacheFile() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Creates missing parent directories too, and does nothing if the path exists.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/remote_config_cache.json");
}

} // namespace

QCoro::Task<void> configureFoundationDependencies(FoundationConfig config, ServiceLocator& registry) {
    // 1. Opened before it is registered.
    registry.registerSingleton<PreferencesStore>(std::make_shared<QtPreferencesStore>());

    registry.registerLazySingleton<LoggerService>([] { return std::make_shared<LoggerService>(); });

    // The provider is copied into the factory because `config` belongs to this coroutine and is
    // gone once it ends. A missing provider throws from the factory, not from the registration.
    registry.registerLazySingleton<FirebaseService>([&registry, provider = config.firebaseOptionsProvider] {
        if (!provider)
            throw std::logic_error("no cloud options provider is configured");
        // The service refers to the provider, so the provider is kept beside it.
        auto kept = std::make_shared<std::pair<std::shared_ptr<FirebaseOptionsProvider>,
                                               std::shared_ptr<FirebaseService>>>();
        kept->first = provider;
        kept->second = std::make_shared<FirebaseService>(registry.get<LoggerService>(), *provider,
                                                         QStringLiteral("Firebase Service"));
        // This pointer shares ownership of the pair but points at the service, so callers see an
        // ordinary service pointer while the provider stays alive. The pair destroys its second
        // member first, so the service goes before its hold on the provider is released.
        return std::shared_ptr<FirebaseService>(kept, kept->second.get());
    });

    registry.registerLazySingleton<FirebaseCrashlyticsService>([&registry] {
        return std::make_shared<FirebaseCrashlyticsService>(registry.get<LoggerService>(), true,
                                                            QStringLiteral("Firebase Crashlytics Service"));
    });

    registry.registerLazySingleton<RemoteConfigService>([&registry] {
        HttpClient& http = registry.get<HttpClient>();
        // The address is copied when the service is built, and the client factory below keeps that
        // copy. The HTTP client is held by reference instead and must outlive that factory.
        const QUrl source = registry.get<Endpoints>().remoteConfigUrl;
        return std::make_shared<RemoteConfigService>(
            registry.get<LoggerService>(),
            [&http, source] { return std::make_unique<RemoteConfigClient>(http, source, remoteConfigCacheFile()); },
            registry.get<AssetLocator>());
    });

    registry.registerLazySingleton<GuidesService>([&registry] {
        return std::make_shared<GuidesService>(registry.get<LoggerService>(), registry.get<RemoteConfigService>());
    });

    registry.registerLazySingleton<LocalizationService>([&registry, config] {
        // The three parts share one owner, and the pointer returned at the end keeps all of them
        // alive through the service.
        auto localization = std::make_shared<Localization>();
        localization->service = std::make_shared<LocalizationService>(registry.get<LoggerService>(),
                                                                      config.supportedLocales, config.fallbackLocale);
        localization->loader =
            std::make_unique<SafeAssetLoader>(registry.get<AssetLocator>(), *localization->service);
        localization->facility = std::make_unique<LocalizationFacility>(
            registry.get<PreferencesStore>(), *localization->loader, config.supportedLocales, config.fallbackLocale,
            config.translationsPath);
        // The facility needs the loader and the loader needs the service, so the service is built
        // first and gets its facility only now. Returning it before this call would hand out a
        // service without one.
        localization->service->setFacility(localization->facility.get());
        return std::shared_ptr<LocalizationService>(localization, localization->service.get());
    });

    registry.registerSingletonAsync<NavigationModeService>([&registry] {
        return NavigationModeService::setup(registry.get<LoggerService>(), registry.get<BinaryMessenger>());
    });
    // Whoever awaits this task resumes only after this wait, which covers the asynchronous
    // navigation mode setup registered above.
    co_await registry.allReady();
}
