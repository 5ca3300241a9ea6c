/*
 * Reads the platform's options, marks the service as initialised and logs it, without suspending
 * on the way.
 */
#include "foundation/services/FirebaseService.h"

#include "foundation/config/FirebaseOptionsProvider.h"
#include "foundation/services/LoggerService.h"

FirebaseService::FirebaseService(LoggerService& logger, const FirebaseOptionsProvider& options,
                                 QString serviceName, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _options(options)
    , _serviceName(std::move(serviceName)) {}

QCoro::Task<void> FirebaseService::init() {
    // Reading the options is all the set-up a local stand-in has.
    (void)_options.currentPlatform();
    // Reached only when reading the options did not throw, so the flag stays false after a
    // failure.
    _initialized = true;
    _logger.log(QStringLiteral("✅ %1 initialized").arg(_serviceName), _serviceName, LogLevel::success);
    co_return;
}
