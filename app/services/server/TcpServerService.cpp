/*
 * Puts one interface over two servers: the one inside the application and the standalone daemon.
 * Each call that depends on the mode asks for it anew and goes to the matching server, so nothing
 * here remembers which one was started. Both feed the same status and log streams, the embedded
 * server directly and the daemon through forwarded signals, so listeners need not know the mode.
 * Disposal comes last, since it closes those streams.
 */
#include "app/services/server/TcpServerService.h"

#include "app/core/AppModeService.h"
#include "app/services/command/CommandService.h"
#include "app/services/standalone/ServerProcessService.h"
#include "foundation/services/LoggerService.h"

namespace {

const QString tag = QStringLiteral("TcpServerService");

} // namespace

TcpServerService::TcpServerService(LoggerService& logger, CommandService& commandService,
                                   AppModeService& appModeService,
                                   std::optional<StandaloneServices> standalone, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _appModeService(appModeService)
    , _commandService(commandService)
    , _embedded(std::make_unique<EmbeddedServer>(logger, commandService, _statusStream, _logStream)) {
    // The lines about a power action that waits belong to the server's log.
    commandService.logStream().listen(this, [this](const LogEntry& entry) { _logStream.add(entry); });
    if (standalone) {
        _standalone.emplace(logger, standalone->serverProcessService, standalone->settingsService,
                            standalone->autoStartService);
        // The daemon's manager is only ever started in the standalone mode, so whatever it
        // signals belongs to these streams; once they are closed, nothing passes.
        ServerProcessService& daemon = standalone->serverProcessService;
        connect(&daemon, &ServerProcessService::statusStream, this,
                [this](ServerStatus status) { _statusStream.add(status); });
        connect(&daemon, &ServerProcessService::logStream, this,
                [this](const LogEntry& entry) { _logStream.add(entry); });
    }
}

// Without the standalone services the embedded server is used whatever the mode says. The first
// test also guards every use of _standalone below.
bool TcpServerService::isStandalone() const {
    return _standalone && _appModeService.isStandalone();
}

QCoro::Task<void> TcpServerService::init() {
    if (isStandalone())
        co_await _standalone->init();
    _logger.log(QStringLiteral("✅ TcpServerService initialized (%1 mode)")
                    .arg(operationModeName(_appModeService.mode())),
                tag, LogLevel::success);
}

QCoro::Task<bool> TcpServerService::startServer(RequestedBy requestedBy) {
    return isStandalone() ? _standalone->start(requestedBy) : _embedded->start();
}

QCoro::Task<void> TcpServerService::stopServer() {
    // Done in both modes and before the first wait, so a power action still pending is cancelled
    // before the server is told to stop.
    _commandService.cancelPending(CommandService::CancelReason::serverStopped);
    if (isStandalone())
        co_await _standalone->stop();
    else
        _embedded->stop();
}

// Only the current mode's server gets the port. The embedded one keeps its old port if this is
// called in standalone mode, while a standalone start takes the port from the settings again.
void TcpServerService::setPort(int port) {
    if (isStandalone())
        _standalone->setPort(port);
    else
        _embedded->setPort(port);
}

void TcpServerService::clearLogs() {
    // The embedded server keeps no log of its own.
    if (isStandalone())
        _standalone->clearLogs();
}

QCoro::Task<void> TcpServerService::dispose() {
    if (isStandalone())
        co_await _standalone->dispose();
    else
        co_await stopServer();
    // The streams close only after the stop has finished, so what it reports can still pass
    // through them.
    _statusStream.close();
    _logStream.close();
    _embedded->close();
}

ServerStatus TcpServerService::status() const {
    return isStandalone() ? _standalone->status() : _embedded->status();
}

// In standalone mode this is false even if the embedded server last failed on a taken port.
bool TcpServerService::portInUse() const {
    return !isStandalone() && _embedded->portInUse();
}

int TcpServerService::listeningPort() const {
    return _embedded->listeningPort();
}

void TcpServerService::setHeartbeatInterval(std::chrono::milliseconds interval) {
    _embedded->setHeartbeatInterval(interval);
}

void TcpServerService::setRestartDelay(std::chrono::milliseconds delay) {
    _embedded->setRestartDelay(delay);
}

void TcpServerService::setLogClock(EmbeddedServer::LogClock clock) {
    _embedded->setLogClock(std::move(clock));
}
