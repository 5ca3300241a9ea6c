#pragma once

#include "app/models/ConnectedClient.h"
#include "app/models/LogEntry.h"
#include "app/models/ServerStatus.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>
#include <vector>

class AppModeService;
class AutoStartService;
class CommandService;
class LoggerService;
class QTcpServer;
class QTcpSocket;
class ServerProcessService;
class SettingsService;

// The command server the phones talk to, and the application's one server interface.
//
// In the embedded mode it listens itself, on 0.0.0.0 and the configured port: it answers the
// ZELK protocol (and the old one-word protocol), keeps the subscribed phones in a registry and
// sends them a heartbeat every second, and hands power commands to CommandService without
// waiting for them. After a failed start it tries again every 2 seconds until stopped.
//
// In the standalone mode the daemon serves the phones; each public operation then hands over to
// the daemon's process manager, asking AppModeService for the mode when it is called, and the
// start also writes the daemon's configuration and turns on its auto-start.
//
// Everything runs on the thread's event loop.
class TcpServerService : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPort = 8081;

    // What the standalone mode works with. Without them (tests and tools of the embedded server)
    // every mode runs the embedded server.
    struct StandaloneServices {
        ServerProcessService& serverProcessService;
        SettingsService& settingsService;
        AutoStartService& autoStartService;
    };

    TcpServerService(LoggerService& logger, CommandService& commandService, AppModeService& appModeService,
                     std::optional<StandaloneServices> standalone = std::nullopt, QObject* parent = nullptr);

    QCoro::Task<void> init();
    // True when the server is running afterwards. Binding completes in a later turn of the
    // event loop, so the status reads starting in between.
    QCoro::Task<bool> startServer();
    // Stops a running server; in any other status it only cancels the automatic restart.
    QCoro::Task<void> stopServer();
    // The port of the next start; a running server keeps its port. 0 lets the system choose.
    void setPort(int port);
    // The server keeps no log of its own.
    void clearLogs();
    // Stops the server and closes both streams: nothing is signalled afterwards.
    QCoro::Task<void> dispose();

    ServerStatus status() const;
    // The port the listener is bound to; 0 while there is none.
    int listeningPort() const;
    // The subscribed phones, in the order they first subscribed.
    const std::vector<ConnectedClient>& clients() const { return _clients; }

    // 1 s and 2 s unless a test asks for less.
    void setHeartbeatInterval(std::chrono::milliseconds interval);
    void setRestartDelay(std::chrono::milliseconds delay);

Q_SIGNALS:
    // Broadcast streams: each value is delivered in a later turn of the event loop, never from
    // inside a call of ours, to the listeners connected by then; nothing is kept for later
    // listeners. Every status set is signalled, also one equal to the previous.
    void statusStream(ServerStatus status);
    void logStream(const LogEntry& entry);

private:
    using PowerAction = QCoro::Task<bool> (CommandService::*)();

    bool _isStandalone() const;
    QCoro::Task<bool> _startStandalone();
    QCoro::Task<bool> _startEmbedded();
    void _stopEmbedded();
    bool _listen();
    void _closeListener();
    void _onListenerError(QTcpServer* listener);
    void _onListenerDone();
    void _attemptRestart();
    void _restartIfStillWanted();
    void _setAutoRestart(bool enabled);

    void _handleConnection(QTcpSocket* connection);
    void _onConnectionEnded(QTcpSocket* connection);
    void _handleData(QTcpSocket* connection, const QString& ip);
    void _handleNewProtocol(QTcpSocket* connection, const QString& text, const QString& ip);
    void _handleOldProtocol(QTcpSocket* connection, const QString& text, const QString& ip);
    void _processCommand(QTcpSocket* connection, const QString& command, const QString& ip);
    void _startAction(PowerAction action);

    void _addClient(QTcpSocket* connection, const QString& ip, const QString& version);
    void _removeClient(QTcpSocket* connection);
    std::vector<ConnectedClient>::iterator _findClient(const QTcpSocket* connection);
    static bool _safeWrite(QTcpSocket* connection, const QByteArray& data);
    static void _safeClose(QTcpSocket* connection);

    void _startHeartbeat();
    void _stopHeartbeat();
    void _onHeartbeatTick();
    void _continueHeartbeats();
    void _sendHeartbeats();

    void _addLog(const QString& message);
    void _setStatus(ServerStatus status);

    LoggerService& _logger;
    CommandService& _commandService;
    AppModeService& _appModeService;
    std::optional<StandaloneServices> _standalone;

    QTcpServer* _listener = nullptr;
    ServerStatus _status = ServerStatus::stopped;
    int _port = defaultPort;
    // Registry of subscribed phones, in insertion order; few enough for a linear search.
    std::vector<ConnectedClient> _clients;
    // Every accepted connection still open, subscribed or not.
    QSet<QTcpSocket*> _connections;
    QTimer _heartbeatTimer;
    // The rest of a heartbeat pass, one stretch per turn of the event loop.
    QTimer _heartbeatStretch;
    std::size_t _heartbeatCursor = 0;
    QTimer _restartTimer;
    bool _autoRestart = false;
    bool _disposed = false;
};
