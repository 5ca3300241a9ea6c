#include "app/services/command/CommandService.h"

namespace {

const QString tag = QStringLiteral("CommandService");

} // namespace

CommandService::CommandService(LoggerService& logger, BinaryMessenger& binaryMessenger, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _powerCommandsApi(binaryMessenger) {}

QCoro::Task<void> CommandService::init() {
    _logger.log(QStringLiteral("✅ CommandService initialized"), tag, LogLevel::success);
    co_return;
}

QCoro::Task<bool> CommandService::executeShutdown() {
    _logger.log(QStringLiteral("⏻ Executing SHUTDOWN"), tag, LogLevel::warning);
    return execute(QStringLiteral("shutdown"), _powerCommandsApi.shutdown());
}

QCoro::Task<bool> CommandService::executeRestart() {
    _logger.log(QStringLiteral("🔄 Executing RESTART"), tag, LogLevel::warning);
    return execute(QStringLiteral("restart"), _powerCommandsApi.restart());
}

QCoro::Task<bool> CommandService::executeSleep() {
    _logger.log(QStringLiteral("😴 Executing SLEEP"), tag, LogLevel::warning);
    return execute(QStringLiteral("sleep"), _powerCommandsApi.sleep());
}

QCoro::Task<bool> CommandService::execute(QString action, QCoro::Task<void> call) {
    try {
        co_await std::move(call);
        co_return true;
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error executing %1: %2").arg(action, QString::fromUtf8(error.what())),
                    tag, LogLevel::error);
    }
    co_return false;
}
