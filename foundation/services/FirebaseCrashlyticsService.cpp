/*
 * Installs or removes the crash handler according to the flag given at construction, then logs
 * that it is done. An empty `reportDir` selects the handler's default folder.
 */
#include "foundation/services/FirebaseCrashlyticsService.h"

#include "foundation/services/LoggerService.h"
#include "platform/CrashHandler.h"

#include <QCoreApplication>
#include <stdexcept>

FirebaseCrashlyticsService::FirebaseCrashlyticsService(LoggerService& logger, bool collectionEnabled,
                                                       QString serviceName, QString reportDir,
                                                       QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _collectionEnabled(collectionEnabled)
    , _serviceName(std::move(serviceName))
    , _reportDir(reportDir.isEmpty() ? CrashHandler::defaultReportDir() : std::move(reportDir)) {}

QCoro::Task<void> FirebaseCrashlyticsService::init() {
    if (_collectionEnabled) {
        // The name and version are read now, so they must be set on the application before `init`
        // runs.
        const QString header =
            QStringLiteral("%1 %2 crash report\n")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        // The exception skips the success message below and reaches whoever awaits the task.
        if (!CrashHandler::install(_reportDir, header))
            throw std::runtime_error("cannot write crash reports to " + _reportDir.toStdString());
    } else {
        // Removal is requested explicitly, so a handler installed earlier does not stay when
        // collection is off.
        CrashHandler::uninstall();
    }
    _logger.log(QStringLiteral("✅ %1 initialized").arg(_serviceName), _serviceName, LogLevel::success);
    co_return;
}
