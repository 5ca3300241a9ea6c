/*
 * Fetches the navigation mode during `init` and keeps it for `mode()`. A lookup that fails with a
 * standard exception is logged and replaced by threeButton, so `init` still completes.
 */
#include "foundation/services/NavigationModeService.h"

#include "foundation/services/LoggerService.h"

#include <exception>

namespace {

const QString tag = QStringLiteral("Navigation Mode Service");

} // namespace

NavigationModeService::NavigationModeService(LoggerService& logger, BinaryMessenger& messenger,
                                             QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _api(messenger) {}

QCoro::Task<std::shared_ptr<NavigationModeService>> NavigationModeService::setup(LoggerService& logger,
                                                                                 BinaryMessenger& messenger) {
    // The coroutine's own shared pointer keeps the service alive while `init` is suspended.
    auto service = std::make_shared<NavigationModeService>(logger, messenger);
    co_await service->init();
    co_return service;
}

QCoro::Task<void> NavigationModeService::init() {
    co_await detectNavigationMode();
    _logger.log(QStringLiteral("✅ Navigation Mode Service initialized"), tag, LogLevel::info);
}

QCoro::Task<void> NavigationModeService::detectNavigationMode() {
    // Holds the text beyond the handler, where the exception object is gone.
    QString failure;
    try {
        _mode = co_await _api.getNavigationMode();
        _logger.log(QStringLiteral("Navigation mode: %1").arg(navigationModeName(_mode)), tag,
                    LogLevel::info);
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Set again rather than left alone, so a repeated `init` that fails does not keep an earlier
    // answer.
    _mode = NavigationMode::threeButton;
    _logger.log(QStringLiteral("Error detecting navigation mode: %1").arg(failure), tag, LogLevel::info);
}
