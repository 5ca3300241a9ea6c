#include "app/services/TcpServerService.h"

#include "app/core/AppModeService.h"
#include "app/services/AutoStartService.h"
#include "app/services/CommandService.h"
#include "app/services/ServerProcessService.h"
#include "app/services/SettingsService.h"
#include "foundation/services/LoggerService.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <sys/socket.h>

namespace {

const QString tag = QStringLiteral("TcpServerService");
const QString newProtocolPrefix = QStringLiteral("ZELK:");

const QByteArray okReply = QByteArrayLiteral("ZELK:ok\n");
const QByteArray onlineReply = QByteArrayLiteral("ZELK:online\n");
const QByteArray heartbeat = QByteArrayLiteral("ZELK:heartbeat\n");
const QByteArray invalidFormatReply = QByteArrayLiteral("ZELK:error:invalid_format\n");
const QByteArray mustSubscribeFirstReply = QByteArrayLiteral("ZELK:error:must_subscribe_first\n");
const QByteArray unknownCommandReply = QByteArrayLiteral("ZELK:error:unknown_command\n");
const QByteArray legacyOnlineReply = QByteArrayLiteral("online");
const QByteArray legacyOkReply = QByteArrayLiteral("ok");
const QByteArray legacyUnknownCommandReply = QByteArrayLiteral("error:unknown_command");

constexpr std::chrono::milliseconds defaultHeartbeatInterval{1000};
constexpr std::chrono::milliseconds defaultRestartDelay{2000};
// Qt stops accepting after an accept error. The server goes on listening, but without spinning
// while the cause (no file descriptors left, say) lasts.
constexpr std::chrono::milliseconds acceptResumeDelay{1000};
// Heartbeats written in one turn of the event loop. A write to a connection costs some 10 to 20
// microseconds, so a stretch stays well inside a frame.
constexpr std::size_t heartbeatStretchSize = 100;
constexpr int highestPort = 65535;

#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
#else
constexpr int sendFlags = MSG_DONTWAIT; // SO_NOSIGPIPE on the socket instead
#endif

struct PowerCommand {
    QLatin1String command;
    QLatin1String legacyWord;
    QLatin1String requestLine; // %1: the peer's address
    QCoro::Task<bool> (CommandService::*execute)();
};

// In the order the commands are compared.
const PowerCommand powerCommands[] = {
    {QLatin1String("shutdown"), QLatin1String("Shutdown"), QLatin1String("[POWER] SHUTDOWN requested by %1"),
     &CommandService::executeShutdown},
    {QLatin1String("sleep"), QLatin1String("Sleep"), QLatin1String("[SLEEP] SLEEP requested by %1"),
     &CommandService::executeSleep},
    {QLatin1String("restart"), QLatin1String("Restart"), QLatin1String("[RESTART] RESTART requested by %1"),
     &CommandService::executeRestart},
};

template <typename Matches> const PowerCommand* findPowerCommand(Matches matches) {
    const auto* found = std::find_if(std::begin(powerCommands), std::end(powerCommands), matches);
    return found == std::end(powerCommands) ? nullptr : found;
}

QString requestLine(const PowerCommand& power, const QString& ip) {
    return QString(power.requestLine).arg(ip);
}

QString errorText(const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
}

} // namespace

TcpServerService::TcpServerService(LoggerService& logger, CommandService& commandService,
                                   AppModeService& appModeService,
                                   std::optional<StandaloneServices> standalone, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _commandService(commandService)
    , _appModeService(appModeService)
    , _standalone(standalone) {
    if (_standalone) {
        // The daemon's manager is only ever started in the standalone mode, so whatever it
        // signals belongs to these streams; once they are closed, nothing passes.
        ServerProcessService& daemon = _standalone->serverProcessService;
        connect(&daemon, &ServerProcessService::statusStream, this, [this](ServerStatus status) {
            if (!_disposed)
                Q_EMIT statusStream(status);
        });
        connect(&daemon, &ServerProcessService::logStream, this, [this](const LogEntry& entry) {
            if (!_disposed)
                Q_EMIT logStream(entry);
        });
    }
    _heartbeatTimer.setInterval(defaultHeartbeatInterval);
    connect(&_heartbeatTimer, &QTimer::timeout, this, &TcpServerService::_onHeartbeatTick);
    _heartbeatStretch.setSingleShot(true);
    _heartbeatStretch.setInterval(0);
    connect(&_heartbeatStretch, &QTimer::timeout, this, &TcpServerService::_continueHeartbeats);
    _restartTimer.setSingleShot(true);
    _restartTimer.setInterval(defaultRestartDelay);
    connect(&_restartTimer, &QTimer::timeout, this, &TcpServerService::_restartIfStillWanted);
}

// Each public operation asks for the mode when it is called; in the standalone mode it hands
// over to the daemon's process manager.

bool TcpServerService::_isStandalone() const {
    return _standalone && _appModeService.isStandalone();
}

QCoro::Task<void> TcpServerService::init() {
    if (_isStandalone())
        co_await _standalone->serverProcessService.init();
    _logger.log(QStringLiteral("✅ TcpServerService initialized (%1 mode)")
                    .arg(operationModeName(_appModeService.mode())),
                tag, LogLevel::success);
}

QCoro::Task<bool> TcpServerService::startServer() {
    return _isStandalone() ? _startStandalone() : _startEmbedded();
}

QCoro::Task<void> TcpServerService::stopServer() {
    if (_isStandalone())
        co_await _standalone->serverProcessService.stopServer();
    else
        _stopEmbedded();
}

void TcpServerService::setPort(int port) {
    if (_isStandalone())
        _standalone->serverProcessService.setPort(port);
    else
        _port = port;
}

void TcpServerService::clearLogs() {
    // The embedded server keeps no log of its own; the daemon's is its log file.
    if (_isStandalone())
        _standalone->serverProcessService.clearLogs();
}

QCoro::Task<void> TcpServerService::dispose() {
    if (_isStandalone())
        co_await _standalone->serverProcessService.dispose();
    else
        co_await stopServer();
    _disposed = true;
}

ServerStatus TcpServerService::status() const {
    return _isStandalone() ? _standalone->serverProcessService.status() : _status;
}

int TcpServerService::listeningPort() const {
    return _listener ? _listener->serverPort() : 0;
}

void TcpServerService::setHeartbeatInterval(std::chrono::milliseconds interval) {
    _heartbeatTimer.setInterval(interval);
}

void TcpServerService::setRestartDelay(std::chrono::milliseconds delay) {
    _restartTimer.setInterval(delay);
}

// --- Standalone start ---

QCoro::Task<bool> TcpServerService::_startStandalone() {
    ServerProcessService& daemon = _standalone->serverProcessService;
    try {
        // The daemon reads its port from its configuration when it starts.
        co_await _standalone->settingsService.syncServerConfig();
        daemon.setPort(_standalone->settingsService.port());
        _logger.log(QStringLiteral("🚀 Starting standalone server on port %1...").arg(daemon.port()), tag,
                    LogLevel::info);
        co_await daemon.startServer();
        const ServerStatus status = daemon.status();
        _logger.log(QStringLiteral("🔍 Server status after start: %1").arg(serverStatusText(status)), tag,
                    LogLevel::info);
        if (status != ServerStatus::running)
            co_return false;
        // Installs the daemon's service the first time, behind an administrator prompt; a
        // refusal leaves the daemon running all the same.
        co_await _standalone->autoStartService.enable();
        co_return true;
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error starting standalone server: %1").arg(errorText(error)), tag,
                    LogLevel::error);
    }
    co_return false;
}

// --- Embedded start and stop ---

QCoro::Task<bool> TcpServerService::_startEmbedded() {
    if (_status == ServerStatus::running || _status == ServerStatus::starting) {
        _addLog(QStringLiteral("Server is already running"));
        co_return false;
    }
    _setAutoRestart(true);
    _setStatus(ServerStatus::starting);
    _addLog(QStringLiteral("Starting server on port %1...").arg(_port));

    // The bind completes in a later turn of the event loop, as an asynchronous bind would, so
    // a stop in between finds the server starting and only cancels the automatic restart.
    const QPointer<TcpServerService> alive(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!alive || _disposed)
        co_return false;
    co_return _listen();
}

bool TcpServerService::_listen() {
    auto* listener = new QTcpServer(this);
    // The system's own limit for connections not yet accepted.
    listener->setListenBacklogSize(SOMAXCONN);
    const bool portInRange = _port >= 0 && _port <= highestPort;
    if (!portInRange || !listener->listen(QHostAddress::AnyIPv4, static_cast<quint16>(_port))) {
        _addLog(QStringLiteral("Failed to start server: %1")
                    .arg(portInRange ? listener->errorString() : QStringLiteral("Port out of range")));
        delete listener;
        _setStatus(ServerStatus::error);
        _attemptRestart();
        return false;
    }
    _listener = listener;
    _setStatus(ServerStatus::running);
    _addLog(QStringLiteral("=== Halvane Server ==="));
    _addLog(QStringLiteral("Listening on port %1").arg(listener->serverPort()));
    _addLog(QStringLiteral("Waiting for connections..."));
    _startHeartbeat();
    connect(listener, &QTcpServer::newConnection, this, [this, listener] {
        while (QTcpSocket* connection = listener->nextPendingConnection())
            _handleConnection(connection);
    });
    connect(listener, &QTcpServer::acceptError, this, [this, listener] { _onListenerError(listener); });
    return true;
}

void TcpServerService::_stopEmbedded() {
    _setAutoRestart(false);
    if (_status != ServerStatus::running)
        return;
    _setStatus(ServerStatus::stopping);
    _addLog(QStringLiteral("Stopping server..."));
    _stopHeartbeat();
    // The server closes them itself, so no disconnect lines. Connections that never subscribed
    // are closed too: once the user has stopped the server, a connection opened before must
    // not be able to subscribe and send commands.
    _clients.clear();
    const QSet<QTcpSocket*> open = _connections;
    for (QTcpSocket* connection : open)
        _safeClose(connection);
    _closeListener();
    _setStatus(ServerStatus::stopped);
    _addLog(QStringLiteral("Server stopped"));
}

void TcpServerService::_closeListener() {
    if (!_listener)
        return;
    _listener->close();
    _listener->deleteLater();
    _listener = nullptr;
    // A closed listener ends its stream of connections.
    _onListenerDone();
}

void TcpServerService::_onListenerError(QTcpServer* listener) {
    _addLog(QStringLiteral("Server error: %1").arg(listener->errorString()));
    _attemptRestart();
    QTimer::singleShot(acceptResumeDelay, listener, &QTcpServer::resumeAccepting);
}

void TcpServerService::_onListenerDone() {
    _addLog(QStringLiteral("Server socket closed"));
    _setStatus(ServerStatus::stopped);
    _attemptRestart();
}

void TcpServerService::_attemptRestart() {
    if (!_autoRestart)
        return;
    _addLog(QStringLiteral("🔄 Auto-restarting server in 2 seconds..."));
    // One pending restart at most: a stop and a new start within the delay must not leave a
    // second chain of attempts running.
    _restartTimer.start();
}

void TcpServerService::_restartIfStillWanted() {
    if (_autoRestart && _status != ServerStatus::running)
        _startEmbedded(); // the attempt reports through status and log
}

void TcpServerService::_setAutoRestart(bool enabled) {
    _autoRestart = enabled;
    if (!enabled)
        _restartTimer.stop();
}

// --- Connections and the protocol ---

void TcpServerService::_handleConnection(QTcpSocket* connection) {
    // Owned here rather than by the listener, which goes away at a stop before all of its
    // connections have ended.
    connection->setParent(this);
    const QHostAddress peer = connection->peerAddress();
    if (peer.isNull()) { // already gone
        connection->abort();
        connection->deleteLater();
        return;
    }
    const QString ip = peer.toString();
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(static_cast<int>(connection->socketDescriptor()), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
    _connections.insert(connection);
    connect(connection, &QTcpSocket::readyRead, this,
            [this, connection, ip] { _handleData(connection, ip); });
    // Ends are handled on a later turn, so closing a connection inside a handler never
    // re-enters the registry; with the connection as context nothing runs once it is deleted.
    connect(
        connection, &QTcpSocket::errorOccurred, connection, [this, connection] { _removeClient(connection); },
        Qt::QueuedConnection);
    connect(
        connection, &QTcpSocket::disconnected, connection,
        [this, connection] { _onConnectionEnded(connection); }, Qt::QueuedConnection);
}

void TcpServerService::_onConnectionEnded(QTcpSocket* connection) {
    _removeClient(connection);
    _connections.remove(connection);
    connection->deleteLater();
}

void TcpServerService::_handleData(QTcpSocket* connection, const QString& ip) {
    try {
        // Whatever one read delivers is one message, one character per byte.
        const QString text = QString::fromLatin1(connection->readAll()).trimmed();
        if (text.isEmpty())
            return;
        if (text.startsWith(newProtocolPrefix))
            _handleNewProtocol(connection, text, ip);
        else
            _handleOldProtocol(connection, text, ip);
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error processing data: %1").arg(errorText(error)), tag,
                    LogLevel::error);
        _removeClient(connection);
    }
}

void TcpServerService::_handleNewProtocol(QTcpSocket* connection, const QString& text, const QString& ip) {
    const QStringList fields = text.split(u':');
    if (fields.size() < 3) {
        _safeWrite(connection, invalidFormatReply); // and read on
        return;
    }
    const QString& version = fields[1];
    const QString& command = fields[2];
    if (command == u"status") {
        _addLog(QStringLiteral("[STATUS] Check from %1").arg(ip));
        _safeWrite(connection, onlineReply);
        _safeClose(connection);
    } else if (command == u"subscribe") {
        _safeWrite(connection, okReply);
        _addClient(connection, ip, version);
    } else if (_findClient(connection) != _clients.end()) {
        _processCommand(connection, command, ip);
    } else {
        _safeWrite(connection, mustSubscribeFirstReply);
        _safeClose(connection);
    }
}

// "status" and "subscribe" never get here: they are answered as first messages even on a
// subscribed connection.
void TcpServerService::_processCommand(QTcpSocket* connection, const QString& command, const QString& ip) {
    const PowerCommand* power = findPowerCommand([&](const PowerCommand& p) { return command == p.command; });
    if (!power) {
        _addLog(QStringLiteral("[?] Unknown command \"%1\" from %2").arg(command, ip));
        _safeWrite(connection, unknownCommandReply);
        return;
    }
    _safeWrite(connection, okReply);
    _addLog(requestLine(*power, ip));
    _startAction(power->execute);
}

void TcpServerService::_handleOldProtocol(QTcpSocket* connection, const QString& text, const QString& ip) {
    if (text == u"checkServerStatus") {
        _safeWrite(connection, legacyOnlineReply);
        _safeClose(connection);
        return;
    }
    if (const PowerCommand* power =
            findPowerCommand([&](const PowerCommand& p) { return text == p.legacyWord; })) {
        _safeWrite(connection, legacyOkReply);
        _safeClose(connection);
        _addLog(requestLine(*power, ip) + QStringLiteral(" (legacy)"));
        _startAction(power->execute);
        return;
    }
    _addLog(QStringLiteral("[?] Unknown command \"%1\" from %2").arg(text, ip));
    _safeWrite(connection, legacyUnknownCommandReply);
    _safeClose(connection);
}

void TcpServerService::_startAction(PowerAction action) {
    // Not awaited: the phone has its reply already and CommandService logs the outcome. A
    // dropped task runs on and frees itself when done; it touches nothing of ours.
    static_cast<void>((_commandService.*action)());
}

// --- Registry ---

void TcpServerService::_addClient(QTcpSocket* connection, const QString& ip, const QString& version) {
    const auto now = ConnectedClient::Clock::now();
    const ConnectedClient client{connection, ip, now, now};
    if (const auto existing = _findClient(connection); existing != _clients.end())
        *existing = client; // keeps its place
    else
        _clients.push_back(client);
    _addLog(QStringLiteral("[+] Device connected: %1 (app v%2)").arg(ip, version));
}

void TcpServerService::_removeClient(QTcpSocket* connection) {
    if (const auto entry = _findClient(connection); entry != _clients.end()) {
        const QString ip = entry->ip;
        // A heartbeat pass under way keeps its place.
        if (static_cast<std::size_t>(entry - _clients.begin()) < _heartbeatCursor)
            --_heartbeatCursor;
        _clients.erase(entry);
        _addLog(QStringLiteral("[-] Device disconnected: %1").arg(ip));
    }
    _safeClose(connection);
}

std::vector<ConnectedClient>::iterator TcpServerService::_findClient(const QTcpSocket* connection) {
    return std::find_if(_clients.begin(), _clients.end(),
                        [connection](const ConnectedClient& c) { return c.socket == connection; });
}

// Sends the bytes, or queues what the system cannot take yet. False when the connection is gone:
// no longer open, or refused by the system (a peer that reset or vanished). Other failures
// arrive later through the connection's error and end.
//
// With nothing queued ahead the bytes go straight to the system. A write through the socket
// would switch its write notifier on and off again, and with a thousand connections that costs
// several times more than the write itself.
bool TcpServerService::_safeWrite(QTcpSocket* connection, const QByteArray& data) {
    if (connection->state() != QAbstractSocket::ConnectedState)
        return false;
    qsizetype sent = 0;
    if (connection->bytesToWrite() == 0) {
        const ssize_t n = ::send(static_cast<int>(connection->socketDescriptor()), data.constData(),
                                 static_cast<std::size_t>(data.size()), sendFlags);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        sent = std::max<qsizetype>(n, 0);
    }
    return sent == data.size() || connection->write(data.constData() + sent, data.size() - sent) != -1;
}

// Sends what is queued, then closes.
void TcpServerService::_safeClose(QTcpSocket* connection) {
    connection->disconnectFromHost();
}

// --- Heartbeat ---

void TcpServerService::_startHeartbeat() {
    _stopHeartbeat();
    _heartbeatTimer.start();
}

void TcpServerService::_stopHeartbeat() {
    _heartbeatTimer.stop();
    _heartbeatStretch.stop();
    _heartbeatCursor = 0;
}

void TcpServerService::_onHeartbeatTick() {
    if (_heartbeatStretch.isActive())
        return; // the previous pass is not through yet
    _heartbeatCursor = 0;
    _continueHeartbeats();
}

void TcpServerService::_continueHeartbeats() {
    try {
        _sendHeartbeats();
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("⚠️ Heartbeat error: %1").arg(errorText(error)), tag,
                    LogLevel::warning);
    }
}

// One stretch of the walk through the registry, in insertion order. Each stretch removes the
// clients it could not reach once it is through; a pass over a long registry goes on in a later
// turn of the event loop, so a thousand phones do not hold up everything else for a whole pass.
void TcpServerService::_sendHeartbeats() {
    std::vector<QTcpSocket*> failed;
    const std::size_t end = std::min(_clients.size(), _heartbeatCursor + heartbeatStretchSize);
    for (; _heartbeatCursor < end; ++_heartbeatCursor) {
        ConnectedClient& client = _clients[_heartbeatCursor];
        if (_safeWrite(client.socket, heartbeat))
            client.lastActive = ConnectedClient::Clock::now();
        else
            failed.push_back(client.socket);
    }
    for (QTcpSocket* connection : failed)
        _removeClient(connection);
    if (_heartbeatCursor < _clients.size())
        _heartbeatStretch.start();
}

// --- Streams ---

void TcpServerService::_addLog(const QString& message) {
    const LogEntry entry = LogEntry::now(message);
    if (!_disposed)
        QMetaObject::invokeMethod(
            this, [this, entry] { Q_EMIT logStream(entry); }, Qt::QueuedConnection);
    _logger.log(message, tag, LogLevel::info);
}

void TcpServerService::_setStatus(ServerStatus status) {
    _status = status;
    if (!_disposed)
        QMetaObject::invokeMethod(
            this, [this, status] { Q_EMIT statusStream(status); }, Qt::QueuedConnection);
}
