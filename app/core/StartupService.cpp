/*
 * Builds a list of deferred initialisation steps and awaits them one at a time, so a step starts
 * only when the one before it has finished or failed. The steps hold a reference to the registry,
 * which must therefore outlive the whole run. The logger comes first and outside the guard,
 * because the guard reports through it.
 */
#include "app/core/StartupService.h"

#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/command/CommandService.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/network/VpnService.h"
#include "app/services/phones/PhonesService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/theme/ThemeService.h"
#include "app/services/tray/TrayService.h"
#include "app/services/update/UpdateService.h"
#include "app/services/webremote/WebRemoteService.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/FirebaseCrashlyticsService.h"
#include "foundation/services/FirebaseService.h"
#include "foundation/services/GuidesService.h"
#include "foundation/services/LocalizationService.h"
#include "foundation/services/LoggerService.h"
#include "foundation/services/RemoteConfigService.h"
#include "platform/StackTrace.h"

namespace {

const QString kTag = QStringLiteral("StartupService");

// A step that looks its service up when it runs, so a missing one fails that step alone.
template <typename Service> StartupService::Step initOf(ServiceLocator& registry) {
    // The lambda is no coroutine itself: it only hands on the task of init(), so nothing of the
    // closure is needed once it has returned. An exception from get() is thrown inside step(),
    // within the try of safeInit.
    return [&registry]() -> QCoro::Task<void> {
        return registry.get<Service>().init();
    };
}

} // namespace

QCoro::Task<void> StartupService::init() {
    return init(locator());
}

QCoro::Task<void> StartupService::init(ServiceLocator& registry) {
    // This lookup has no guard around it, so an exception here reaches whoever awaits init.
    LoggerService& logger = registry.get<LoggerService>();
    co_await run(logger, steps(registry));
}

QList<StartupService::Step> StartupService::steps(ServiceLocator& registry) {
    // Remote configuration and guides are one step: guides need the configuration.
    const Step remoteConfig = [&registry]() -> QCoro::Task<void> {
        // The registry is passed as a parameter because a coroutine's parameters are kept in its
        // frame, while captures stay in the lambda object. If the configuration fails, the
        // exception leaves this step before the guides are started.
        return [](ServiceLocator& r) -> QCoro::Task<void> {
            co_await r.get<RemoteConfigService>().init();
            co_await r.get<GuidesService>().init();
        }(registry);
    };
    return {
        initOf<FirebaseService>(registry),
        initOf<FirebaseCrashlyticsService>(registry),
        remoteConfig,
        initOf<LocalizationService>(registry),
        initOf<SettingsService>(registry),
        initOf<AppModeService>(registry),
        initOf<ThemeService>(registry),
        initOf<VpnService>(registry),
        initOf<NetworkInfoService>(registry),
        initOf<CommandService>(registry),
        initOf<TcpServerService>(registry),
        initOf<PhonesService>(registry),
        initOf<DiscoveryService>(registry),
        initOf<WebRemoteService>(registry),
        initOf<TrayService>(registry),
        initOf<AutoStartService>(registry),
        initOf<UpdateService>(registry),
    };
}

QCoro::Task<void> StartupService::run(LoggerService& logger, QList<Step> steps) {
    // Must finish before the first log call below; an exception here ends the run before any step.
    co_await logger.init();
    logger.log(QStringLiteral("🚀 Initializing services..."), kTag, LogLevel::info);
    for (Step& step : steps)
        co_await safeInit(logger, std::move(step));
    logger.log(QStringLiteral("🎉 All services initialized"), kTag, LogLevel::success);
}

// Taking the step by value keeps its closure in this coroutine's frame until the awaited task
// ends.
QCoro::Task<void> StartupService::safeInit(LoggerService& logger, Step step) {
    QString error;
    QString stack;
    try {
        co_await step();
        co_return;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        stack = currentStackTrace();
    } catch (...) {
        error = QStringLiteral("unknown error");
        stack = currentStackTrace();
    }
    // Reached only after a failure, since success returns inside the try. The single arg call
    // leaves any "%2" in the error text alone.
    logger.log(QStringLiteral("❌ Error initializing: %1\n%2").arg(error, stack), kTag, LogLevel::error);
}
