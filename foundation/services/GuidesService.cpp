/*
 * Keeps references to the logger and the remote configuration, which must outlive it; `init` only
 * logs and loads no guide.
 */
#include "foundation/services/GuidesService.h"

#include "foundation/services/LoggerService.h"

GuidesService::GuidesService(LoggerService& logger, RemoteConfigService& remoteConfig, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _remoteConfig(remoteConfig) {}

QCoro::Task<void> GuidesService::init() {
    _logger.log(QStringLiteral("✅ Guides Service initialized"), QStringLiteral("GuidesService"),
                LogLevel::success);
    co_return;
}
