#pragma once

#include "app/core/BroadcastStream.h"
#include "app/models/ConnectedClient.h"
#include "app/models/LogEntry.h"
#include "app/models/ServerStatus.h"
#include "contract/DaemonFiles.h"
#include "contract/LogBudget.h"
#include "contract/LogLines.h"
#include "contract/Protocol.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CommandService;
class LoggerService;
class ConnectionAcceptor;
class QTcpServer;
class QTcpSocket;

// The command server inside the application (internal to TcpServerService): listens on 0.0.0.0
// and the configured port, answers the ZELK protocol (and the old one-word protocol), keeps the
// subscribed phones in a registry, sends them a heartbeat every second, and hands power commands
// to CommandService without waiting for them. After a failed start it tries again every 2 seconds
// until stopped. The heartbeat's timer runs only while a phone is subscribed: the first one
// starts it, the last one to leave stops it, so a server without phones never wakes the process.
class EmbeddedServer : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPort = contract::kDefaultPort;
    // Whether the peer of address text `ip` may send power commands.
    using PeerCheck = std::function<bool(const QString& ip)>;

    // Fills the two streams, which outlive it.
    EmbeddedServer(LoggerService& logger, CommandService& commandService,
                   BroadcastStream<ServerStatus>& statusStream, BroadcastStream<LogEntry>& logStream,
                   QObject* parent = nullptr);

    // True when the server is running afterwards; the bind completes in a later turn of the
    // event loop.
    QCoro::Task<bool> start();
    // Stops a running server; in any other status it only cancels the automatic restart.
    void stop();
    // A start under way gives up; the owner closes the streams.
    void close() { _closed = true; }

    void setPort(int port) { _port = port; }
    ServerStatus status() const { return _status; }
    // In the error status: whether another program holds the port.
    bool portInUse() const { return _portInUse; }
    int listeningPort() const;
    const std::vector<ConnectedClient>& clients() const { return _clients; }

    // A power command that reached the application another way (the web remote): logged as a
    // phone's with `requestedBy` after "requested by " and carried out as a phone's command is.
    // False, and nothing done, unless the server is running.
    bool requestPower(contract::PowerAction action, const QString& requestedBy);

    void setHeartbeatInterval(std::chrono::milliseconds interval);
    // Whether the heartbeat's timer runs.
    bool heartbeatArmed() const { return _heartbeatTimer.isActive(); }
    // The clock of the log budgets; a test stops it so that every line falls in one second.
    using LogClock = std::function<contract::LogBudget::Clock::time_point()>;
    void setLogClock(LogClock clock) { _logClock = std::move(clock); }
    void setRestartDelay(std::chrono::milliseconds delay);
    // Asked before a power command is answered; none lets everyone act. A peer it refuses gets
    // the unauthorized reply and the refusal line, and nothing is carried out.
    void setPeerCheck(PeerCheck check) { _peerCheck = std::move(check); }

private:
    bool listen();
    void closeListener();
    void onAcceptFailed(int error);
    void onListenerDone();
    void attemptRestart();
    void restartIfStillWanted();
    void setAutoRestart(bool enabled);

    void handleConnection(QTcpSocket* connection);
    void onConnectionEnded(QTcpSocket* connection);
    void handleData(QTcpSocket* connection, const QString& ip);
    void handleNewProtocol(QTcpSocket* connection, std::string_view text, const QString& ip);
    void handleOldProtocol(QTcpSocket* connection, std::string_view text, const QString& ip);
    void processCommand(QTcpSocket* connection, std::string_view command, const QString& ip);
    bool mayAct(const QString& ip) const { return !_peerCheck || _peerCheck(ip); }
    void startAction(contract::PowerAction action, const QString& ip);

    void addClient(QTcpSocket* connection, const QString& ip, const std::string& version);
    void removeClient(QTcpSocket* connection);
    std::vector<ConnectedClient>::iterator findClient(const QTcpSocket* connection);
    static bool safeWrite(QTcpSocket* connection, const QByteArray& data);
    static void safeClose(QTcpSocket* connection);

    void startHeartbeat();
    void stopHeartbeat();
    void onHeartbeatTick();
    void continueHeartbeats();
    void sendHeartbeats();

    void addLog(const QString& message);
    void addLog(const std::string& message);
    // A line caused by a peer: at most kLogLinesPerSecond a second per connection, the rest
    // counted and summarised in one line.
    void addPeerLog(QTcpSocket* connection, const QString& ip, const std::string& line);
    void summariseLeftOut(QTcpSocket* connection, const QString& ip, bool ending);
    // A peer's line within the budget all peers share: many connections together, each within
    // its own budget, cannot flood the log and the window; what is left out is summed up when a
    // later second begins, or when the server stops.
    void addAllPeersLog(const std::string& line);
    void setStatus(ServerStatus status, bool portInUse = false);

    LoggerService& _logger;
    CommandService& _commandService;
    PeerCheck _peerCheck;
    BroadcastStream<ServerStatus>& _statusStream;
    BroadcastStream<LogEntry>& _logStream;

    QTcpServer* _listener = nullptr;
    // Accepts the listener's connections, pausing while there is no descriptor for them.
    ConnectionAcceptor* _acceptor = nullptr;
    ServerStatus _status = ServerStatus::stopped;
    bool _portInUse = false;
    int _port = defaultPort;
    // Registry of subscribed phones, in insertion order; few enough for a linear search.
    std::vector<ConnectedClient> _clients;
    // Every accepted connection still open, subscribed or not.
    QSet<QTcpSocket*> _connections;
    // What each open connection may still make us log this second.
    QHash<QTcpSocket*, contract::LogBudget> _logBudgets;
    contract::LogBudget _allPeersLogBudget{contract::kAllPeersLogLinesPerSecond};
    LogClock _logClock = contract::LogBudget::Clock::now;
    QTimer _heartbeatTimer;
    // The rest of a heartbeat pass, one stretch per turn of the event loop.
    QTimer _heartbeatStretch;
    std::size_t _heartbeatCursor = 0;
    QTimer _restartTimer;
    bool _autoRestart = false;
    bool _closed = false;
};
