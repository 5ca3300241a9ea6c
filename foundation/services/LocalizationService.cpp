/*
 * Starts the localization facility and writes its troubles to the log: a failed start, a choice
 * that could not be saved, a table that could not be loaded. Call `setFacility` before `init`,
 * which otherwise logs a failure.
 */
#include "foundation/services/LocalizationService.h"

#include "foundation/locales/LocalizationFacility.h"
#include "foundation/services/LoggerService.h"
#include "platform/StackTrace.h"

#include <exception>

namespace {

const QString tag = QString::fromLatin1(LocalizationService::kServiceName);

} // namespace

LocalizationService::LocalizationService(LoggerService& logger, QStringList supportedLocales,
                                         QString fallbackLocale, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _supportedLocales(std::move(supportedLocales))
    , _fallbackLocale(std::move(fallbackLocale)) {}

void LocalizationService::setFacility(LocalizationFacility* facility) {
    // Drops the connection to the previous facility, so setting the same one twice does not log
    // each warning twice. Passing null only detaches.
    if (_facility)
        disconnect(_facility, nullptr, this, nullptr);
    _facility = facility;
    if (_facility)
        connect(_facility, &LocalizationFacility::choiceNotSaved, this, [this](const QString& reason) {
            _logger.log(QStringLiteral("⚠️ Failed to save the language: %1").arg(reason), tag,
                        LogLevel::warning);
        });
}

QCoro::Task<void> LocalizationService::init() {
    QString failure;
    try {
        // Caught just below, so a facility that was not set is logged like other failures.
        if (!_facility)
            throw std::logic_error("no localization facility is set up");
        co_await _facility->ensureInitialized();
        _logger.log(QStringLiteral("✅ Localization Service initialized"), tag, LogLevel::success);
        co_return;
    } catch (const std::exception& error) {
        // Copied out because the exception lives only inside the handler. It is not rethrown, so
        // the awaiting caller carries on as if `init` had succeeded.
        failure = QString::fromUtf8(error.what());
    }
    _logger.log(QStringLiteral("❌ %1 failed to initialize: %2\n%3").arg(tag, failure, currentStackTrace()),
                tag, LogLevel::error);
}

void LocalizationService::reportLoadError(const QString& error) {
    // Holds only the latest error; earlier ones remain in the log.
    _loadError = error;
    _logger.log(QStringLiteral("⚠️ Translation load error: %1").arg(error), tag, LogLevel::warning);
}
