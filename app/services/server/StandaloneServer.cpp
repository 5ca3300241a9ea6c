#include "app/services/server/StandaloneServer.h"

#include "app/services/autostart/AutoStartService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/ServiceManager.h"
#include "foundation/services/LoggerService.h"

#include <exception>

namespace {

// The log names the public service this server works for.
const QString tag = QStringLiteral("TcpServerService");

QString errorText(const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
}

bool isRunning(ServerStatus status) {
    return status == ServerStatus::running || status == ServerStatus::starting;
}

} // namespace

StandaloneServer::StandaloneServer(LoggerService& logger, ServerProcessService& serverProcessService,
                                   SettingsService& settingsService, AutoStartService& autoStartService)
    : _logger(logger)
    , _serverProcessService(serverProcessService)
    , _settingsService(settingsService)
    , _autoStartService(autoStartService) {}

QCoro::Task<void> StandaloneServer::init() {
    co_await _serverProcessService.init();
}

QCoro::Task<bool> StandaloneServer::start(RequestedBy requestedBy) {
    ServerProcessService& daemon = _serverProcessService;
    const ServiceManager& serviceManager = daemon.serviceManager();
    try {
        // The daemon reads its port from its configuration when it starts.
        co_await _settingsService.syncServerConfig();
        daemon.setPort(_settingsService.port());
        _logger.log(QStringLiteral("🚀 Starting standalone server on port %1...").arg(daemon.port()), tag,
                    LogLevel::info);
        // The installation starts the service's daemon: a daemon of ours started first would hold
        // its port, and the service would fail beside it.
        const bool installFirst = serviceManager.installStartsDaemon() &&
                                  !serviceManager.definitionExists() && requestedBy == RequestedBy::person &&
                                  !isRunning(daemon.status());
        bool installed = false;
        if (installFirst && !co_await daemon.daemonAnswers())
            installed = co_await _autoStartService.enable(requestedBy);
        if (installed)
            co_await daemon.confirmServiceStart();
        else
            co_await daemon.startServer(requestedBy);
        const ServerStatus status = daemon.status();
        _logger.log(QStringLiteral("🔍 Server status after start: %1").arg(serverStatusText(status)), tag,
                    LogLevel::info);
        if (status != ServerStatus::running)
            co_return false;
        // launchd's installation only allows the daemon for the next system start, so it follows
        // the start; a refusal leaves the daemon running all the same.
        if (!serviceManager.installStartsDaemon())
            co_await _autoStartService.enable(requestedBy);
        if (!serviceManager.definitionExists())
            daemon.addNotice(QStringLiteral(
                "The server runs only while you are logged in: it is not installed as a system service"));
        co_return true;
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error starting standalone server: %1").arg(errorText(error)), tag,
                    LogLevel::error);
    }
    co_return false;
}

QCoro::Task<void> StandaloneServer::stop() {
    co_await _serverProcessService.stopServer();
}

void StandaloneServer::setPort(int port) {
    _serverProcessService.setPort(port);
}

void StandaloneServer::clearLogs() {
    // The daemon's log is its log file.
    _serverProcessService.clearLogs();
}

QCoro::Task<void> StandaloneServer::dispose() {
    co_await _serverProcessService.dispose();
}

ServerStatus StandaloneServer::status() const {
    return _serverProcessService.status();
}
