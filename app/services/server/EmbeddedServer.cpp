#include "app/services/server/EmbeddedServer.h"

#include "app/core/ContractText.h"
#include "app/services/command/CommandService.h"
#include "contract/LogLines.h"
#include "contract/Protocol.h"
#include "contract/ServerRules.h"
#include "contract/Text.h"
#include "foundation/services/LoggerService.h"
#include "platform/ConnectionAcceptor.h"

#include <QCoroTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The log names the public service this server works for.
const QString tag = QStringLiteral("TcpServerService");
// The rules in which this server differs from the daemon; the rest is the shared contract.
constexpr const contract::ServerRules& rules = contract::kInAppRules;
static_assert(!rules.dualStack && rules.readLimit == 0 && rules.readsOnAfterInvalidFormat &&
                  rules.subscribedHandledAsFirstMessage && !rules.acceptsStopServer &&
                  rules.legacyOrder == contract::ServerRules::LegacyOrder::replyCloseLogAction,
              "EmbeddedServer is written for these rules");

const QByteArray okReply = contractBytes(contract::kOkReply);
const QByteArray onlineReply = contractBytes(contract::kOnlineReply);
const QByteArray heartbeat = contractBytes(contract::kHeartbeat);
const QByteArray invalidFormatReply = contractBytes(contract::kInvalidFormatReply);
const QByteArray mustSubscribeFirstReply = contractBytes(contract::kMustSubscribeFirstReply);
const QByteArray unknownCommandReply = contractBytes(contract::kUnknownCommandReply);
const QByteArray unauthorizedReply = contractBytes(contract::kUnauthorizedReply);
const QByteArray legacyOnlineReply = contractBytes(contract::kLegacyOnlineReply);
const QByteArray legacyOkReply = contractBytes(contract::kLegacyOkReply);
const QByteArray legacyUnknownCommandReply = contractBytes(contract::kLegacyUnknownCommandReply);
const QByteArray legacyUnauthorizedReply = contractBytes(contract::kLegacyUnauthorizedReply);

constexpr std::chrono::milliseconds defaultHeartbeatInterval{1000};
constexpr std::chrono::milliseconds defaultRestartDelay{2000};
// After a failure to accept, the next attempt; sooner when one of our connections ends. While
// the cause (no descriptor left, say) lasts, the server goes on listening without spinning.
constexpr std::chrono::milliseconds acceptRetryDelay{100};
// Heartbeats written in one turn of the event loop. A write to a connection costs some 10 to 20
// microseconds, so a stretch stays well inside a frame.
constexpr std::size_t heartbeatStretchSize = 100;

#ifdef MSG_NOSIGNAL
constexpr int sendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;
#else
constexpr int sendFlags = MSG_DONTWAIT; // SO_NOSIGPIPE on the socket instead
#endif

// Received text is one character per byte; the contract's texts are UTF-8.
std::string utf8(std::string_view latin1) {
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size())).toStdString();
}

QString errorText(const std::exception& error) {
    return QString::fromLocal8Bit(error.what());
}

} // namespace

EmbeddedServer::EmbeddedServer(LoggerService& logger, CommandService& commandService,
                               BroadcastStream<ServerStatus>& statusStream,
                               BroadcastStream<LogEntry>& logStream, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _commandService(commandService)
    , _statusStream(statusStream)
    , _logStream(logStream) {
    _heartbeatTimer.setInterval(defaultHeartbeatInterval);
    connect(&_heartbeatTimer, &QTimer::timeout, this, &EmbeddedServer::onHeartbeatTick);
    _heartbeatStretch.setSingleShot(true);
    _heartbeatStretch.setInterval(0);
    connect(&_heartbeatStretch, &QTimer::timeout, this, &EmbeddedServer::continueHeartbeats);
    _restartTimer.setSingleShot(true);
    _restartTimer.setInterval(defaultRestartDelay);
    connect(&_restartTimer, &QTimer::timeout, this, &EmbeddedServer::restartIfStillWanted);
}

int EmbeddedServer::listeningPort() const {
    return _listener ? _listener->serverPort() : 0;
}

void EmbeddedServer::setHeartbeatInterval(std::chrono::milliseconds interval) {
    _heartbeatTimer.setInterval(interval);
}

void EmbeddedServer::setRestartDelay(std::chrono::milliseconds delay) {
    _restartTimer.setInterval(delay);
}

// --- Start and stop ---

QCoro::Task<bool> EmbeddedServer::start() {
    if (_status == ServerStatus::running || _status == ServerStatus::starting) {
        addLog(QStringLiteral("Server is already running"));
        co_return false;
    }
    setAutoRestart(true);
    setStatus(ServerStatus::starting);
    addLog(QStringLiteral("Starting server on port %1...").arg(_port));

    // The bind completes in a later turn of the event loop, as an asynchronous bind would, so
    // a stop in between finds the server starting and only cancels the automatic restart.
    const QPointer<EmbeddedServer> alive(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!alive || _closed)
        co_return false;
    co_return listen();
}

bool EmbeddedServer::listen() {
    auto* listener = new QTcpServer(this);
    // The system's own limit for connections not yet accepted.
    listener->setListenBacklogSize(SOMAXCONN);
    const bool portInRange = _port >= 0 && _port <= contract::kHighestPort;
    if (!portInRange || !listener->listen(QHostAddress::AnyIPv4, static_cast<quint16>(_port))) {
        addLog(QStringLiteral("Failed to start server: %1")
                   .arg(portInRange ? listener->errorString() : QStringLiteral("Port out of range")));
        const bool taken = listener->serverError() == QAbstractSocket::AddressInUseError;
        delete listener;
        setStatus(ServerStatus::error, taken);
        attemptRestart();
        return false;
    }
    _listener = listener;
    setStatus(ServerStatus::running);
    addLog(contractText(contract::kBannerLine));
    addLog(contract::listeningLine(listener->serverPort()));
    addLog(contractText(contract::kWaitingLine));
    _acceptor = new ConnectionAcceptor(*listener, acceptRetryDelay, this);
    connect(_acceptor, &ConnectionAcceptor::accepted, this, [this](QTcpSocket* connection) {
        connection->setParent(this);
        handleConnection(connection);
    });
    connect(_acceptor, &ConnectionAcceptor::failed, this, &EmbeddedServer::onAcceptFailed);
    return true;
}

void EmbeddedServer::stop() {
    setAutoRestart(false);
    if (_status != ServerStatus::running)
        return;
    setStatus(ServerStatus::stopping);
    addLog(QStringLiteral("Stopping server..."));
    stopHeartbeat();
    // The server closes them itself, so no disconnect lines. Connections that never subscribed
    // are closed too: once the user has stopped the server, a connection opened before must
    // not be able to subscribe and send commands.
    _clients.clear();
    const QSet<QTcpSocket*> open = _connections;
    for (QTcpSocket* connection : open)
        safeClose(connection);
    closeListener();
    if (const unsigned leftOut = _allPeersLogBudget.takeLeftOut(_logClock(), true))
        addLog(contract::allPeersDroppedLinesLine(leftOut));
    setStatus(ServerStatus::stopped);
    addLog(QStringLiteral("Server stopped"));
}

void EmbeddedServer::closeListener() {
    if (!_listener)
        return;
    // The acceptor goes before the descriptor it watches.
    delete _acceptor;
    _acceptor = nullptr;
    _listener->close();
    _listener->deleteLater();
    _listener = nullptr;
    // A closed listener ends its stream of connections.
    onListenerDone();
}

// An error of the listening socket: logged with the announced restart, which a running server
// does not carry out, once until nothing waits any more; accepting pauses meanwhile.
void EmbeddedServer::onAcceptFailed(int error) {
    addLog(QStringLiteral("Server error: %1").arg(qt_error_string(error)));
    attemptRestart();
}

void EmbeddedServer::onListenerDone() {
    addLog(QStringLiteral("Server socket closed"));
    setStatus(ServerStatus::stopped);
    attemptRestart();
}

void EmbeddedServer::attemptRestart() {
    if (!_autoRestart)
        return;
    addLog(QStringLiteral("🔄 Auto-restarting server in 2 seconds..."));
    // One pending restart at most: a stop and a new start within the delay must not leave a
    // second chain of attempts running.
    _restartTimer.start();
}

void EmbeddedServer::restartIfStillWanted() {
    if (_autoRestart && _status != ServerStatus::running)
        start(); // the attempt reports through status and log
}

void EmbeddedServer::setAutoRestart(bool enabled) {
    _autoRestart = enabled;
    if (!enabled)
        _restartTimer.stop();
}

// --- Connections and the protocol ---

void EmbeddedServer::handleConnection(QTcpSocket* connection) {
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
    _logBudgets.insert(connection, contract::LogBudget(contract::kLogLinesPerSecond));
    connect(connection, &QTcpSocket::readyRead, this, [this, connection, ip] { handleData(connection, ip); });
    // Ends are handled on a later turn, so closing a connection inside a handler never
    // re-enters the registry; with the connection as context nothing runs once it is deleted.
    connect(
        connection, &QTcpSocket::errorOccurred, connection, [this, connection] { removeClient(connection); },
        Qt::QueuedConnection);
    connect(
        connection, &QTcpSocket::disconnected, connection,
        [this, connection, ip] {
            summariseLeftOut(connection, ip, true);
            onConnectionEnded(connection);
        },
        Qt::QueuedConnection);
}

void EmbeddedServer::onConnectionEnded(QTcpSocket* connection) {
    removeClient(connection);
    _connections.remove(connection);
    _logBudgets.remove(connection);
    connection->deleteLater();
    // Its descriptor is closed by now: one for a connection that waits.
    if (_acceptor)
        _acceptor->descriptorFreed();
}

void EmbeddedServer::handleData(QTcpSocket* connection, const QString& ip) {
    try {
        // Whatever one read delivers is one message.
        const QByteArray bytes = connection->readAll();
        const std::string message(
            contract::trimSpace(std::string_view(bytes.constData(), bytes.size()), rules.encoding));
        if (message.empty())
            return;
        if (contract::hasNewProtocolPrefix(message))
            handleNewProtocol(connection, message, ip);
        else
            handleOldProtocol(connection, message, ip);
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("❌ Error processing data: %1").arg(errorText(error)), tag,
                    LogLevel::error);
        removeClient(connection);
    }
}

void EmbeddedServer::handleNewProtocol(QTcpSocket* connection, std::string_view text, const QString& ip) {
    const std::vector<std::string_view> fields = contract::splitFields(text);
    if (fields.size() < 3) {
        safeWrite(connection, invalidFormatReply); // and read on
        return;
    }
    const std::string_view version = fields[1];
    const std::string_view command = fields[2];
    if (command == contract::kStatusCommand) {
        addPeerLog(connection, ip, contract::statusCheckLine(ip.toStdString()));
        safeWrite(connection, onlineReply);
        safeClose(connection);
    } else if (command == contract::kSubscribeCommand) {
        safeWrite(connection, okReply);
        addClient(connection, ip, utf8(version));
    } else if (findClient(connection) != _clients.end()) {
        processCommand(connection, command, ip);
    } else {
        safeWrite(connection, mustSubscribeFirstReply);
        safeClose(connection);
    }
}

// "status" and "subscribe" never get here: they are answered as first messages even on a
// subscribed connection.
void EmbeddedServer::processCommand(QTcpSocket* connection, std::string_view command, const QString& ip) {
    const contract::PowerCommand* power = contract::findPowerCommand(command);
    if (!power) {
        addPeerLog(connection, ip, contract::unknownCommandLine(utf8(command), ip.toStdString()));
        safeWrite(connection, unknownCommandReply);
        return;
    }
    // Refused before it could become a waiting action; the phone stays subscribed.
    if (!mayAct(ip)) {
        safeWrite(connection, unauthorizedReply);
        addPeerLog(connection, ip, contract::refusedLine(*power, ip.toStdString()));
        return;
    }
    safeWrite(connection, okReply);
    addPeerLog(connection, ip, contract::powerRequestLine(*power, ip.toStdString(), false));
    startAction(power->action, ip);
}

void EmbeddedServer::handleOldProtocol(QTcpSocket* connection, std::string_view text, const QString& ip) {
    if (text == contract::kLegacyStatusWord) {
        safeWrite(connection, legacyOnlineReply);
        safeClose(connection);
        return;
    }
    if (const contract::PowerCommand* power = contract::findLegacyPowerCommand(text)) {
        if (!mayAct(ip)) {
            safeWrite(connection, legacyUnauthorizedReply);
            safeClose(connection);
            addPeerLog(connection, ip, contract::refusedLine(*power, ip.toStdString()));
            return;
        }
        safeWrite(connection, legacyOkReply);
        safeClose(connection);
        addPeerLog(connection, ip, contract::powerRequestLine(*power, ip.toStdString(), true));
        startAction(power->action, ip);
        return;
    }
    addPeerLog(connection, ip, contract::unknownCommandLine(utf8(text), ip.toStdString()));
    safeWrite(connection, legacyUnknownCommandReply);
    safeClose(connection);
}

bool EmbeddedServer::requestPower(contract::PowerAction action, const QString& requestedBy) {
    if (_status != ServerStatus::running)
        return false;
    const contract::PowerCommand& command = contract::powerCommandFor(action);
    addLog(QString::fromUtf8(command.requestLine.data(), qsizetype(command.requestLine.size())) +
           requestedBy);
    startAction(action, requestedBy);
    return true;
}

void EmbeddedServer::startAction(contract::PowerAction action, const QString& ip) {
    // The phone has its reply already; CommandService carries the action out, or lets it wait
    // out the delay the person set, and logs the outcome.
    _commandService.request(action, ip);
}

// --- Registry ---

void EmbeddedServer::addClient(QTcpSocket* connection, const QString& ip, const std::string& version) {
    const auto now = ConnectedClient::Clock::now();
    const ConnectedClient client{connection, ip, now, now};
    if (const auto existing = findClient(connection); existing != _clients.end()) {
        *existing = client; // keeps its place
    } else {
        _clients.push_back(client);
        if (_clients.size() == 1)
            startHeartbeat();
    }
    addPeerLog(connection, ip, contract::deviceConnectedLine(ip.toStdString(), version));
}

void EmbeddedServer::removeClient(QTcpSocket* connection) {
    if (const auto entry = findClient(connection); entry != _clients.end()) {
        const QString ip = entry->ip;
        // A heartbeat pass under way keeps its place.
        if (static_cast<std::size_t>(entry - _clients.begin()) < _heartbeatCursor)
            --_heartbeatCursor;
        _clients.erase(entry);
        if (_clients.empty())
            stopHeartbeat();
        addAllPeersLog(contract::deviceDisconnectedLine(ip.toStdString()));
    }
    safeClose(connection);
}

std::vector<ConnectedClient>::iterator EmbeddedServer::findClient(const QTcpSocket* connection) {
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
bool EmbeddedServer::safeWrite(QTcpSocket* connection, const QByteArray& data) {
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
void EmbeddedServer::safeClose(QTcpSocket* connection) {
    connection->disconnectFromHost();
}

// --- Heartbeat ---

void EmbeddedServer::startHeartbeat() {
    stopHeartbeat();
    _heartbeatTimer.start();
}

void EmbeddedServer::stopHeartbeat() {
    _heartbeatTimer.stop();
    _heartbeatStretch.stop();
    _heartbeatCursor = 0;
}

void EmbeddedServer::onHeartbeatTick() {
    if (_heartbeatStretch.isActive())
        return; // the previous pass is not through yet
    _heartbeatCursor = 0;
    continueHeartbeats();
}

void EmbeddedServer::continueHeartbeats() {
    try {
        sendHeartbeats();
    } catch (const std::exception& error) {
        _logger.log(QStringLiteral("⚠️ Heartbeat error: %1").arg(errorText(error)), tag,
                    LogLevel::warning);
    }
}

// One stretch of the walk through the registry, in insertion order. Each stretch removes the
// clients it could not reach once it is through; a pass over a long registry goes on in a later
// turn of the event loop, so a thousand phones do not hold up everything else for a whole pass.
void EmbeddedServer::sendHeartbeats() {
    std::vector<QTcpSocket*> failed;
    const std::size_t end = std::min(_clients.size(), _heartbeatCursor + heartbeatStretchSize);
    for (; _heartbeatCursor < end; ++_heartbeatCursor) {
        ConnectedClient& client = _clients[_heartbeatCursor];
        if (safeWrite(client.socket, heartbeat))
            client.lastActive = ConnectedClient::Clock::now();
        else
            failed.push_back(client.socket);
    }
    for (QTcpSocket* connection : failed)
        removeClient(connection);
    if (_heartbeatCursor < _clients.size())
        _heartbeatStretch.start();
}

// --- Streams ---

void EmbeddedServer::addPeerLog(QTcpSocket* connection, const QString& ip, const std::string& line) {
    const auto budget = _logBudgets.find(connection);
    if (budget == _logBudgets.end()) { // not one of ours any more
        addAllPeersLog(line);
        return;
    }
    const bool allowed = budget->take(_logClock());
    summariseLeftOut(connection, ip, false);
    if (allowed)
        addAllPeersLog(line);
}

void EmbeddedServer::addAllPeersLog(const std::string& line) {
    const auto now = _logClock();
    const bool allowed = _allPeersLogBudget.take(now);
    if (const unsigned leftOut = _allPeersLogBudget.takeLeftOut(now))
        addLog(contract::allPeersDroppedLinesLine(leftOut));
    if (allowed)
        addLog(line);
}

void EmbeddedServer::summariseLeftOut(QTcpSocket* connection, const QString& ip, bool ending) {
    const auto budget = _logBudgets.find(connection);
    if (budget == _logBudgets.end())
        return;
    if (const unsigned leftOut = budget->takeLeftOut(_logClock(), ending))
        addAllPeersLog(contract::droppedLinesLine(leftOut, ip.toStdString()));
}

void EmbeddedServer::addLog(const std::string& message) {
    addLog(QString::fromStdString(message));
}

void EmbeddedServer::addLog(const QString& message) {
    _logStream.add(LogEntry::now(message));
    _logger.log(message, tag, LogLevel::info);
}

void EmbeddedServer::setStatus(ServerStatus status, bool portInUse) {
    _status = status;
    _portInUse = status == ServerStatus::error && portInUse;
    _statusStream.add(status);
}
