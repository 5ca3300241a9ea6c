#pragma once

#include "app/core/BroadcastStream.h"
#include "app/models/ConnectedClient.h"
#include "app/models/LogEntry.h"
#include "app/models/RequestedBy.h"
#include "app/models/ServerStatus.h"
#include "app/services/server/EmbeddedServer.h"
#include "app/services/server/StandaloneServer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AppModeService;
class AutoStartService;
class CommandService;
class LoggerService;
class ServerProcessService;
class SettingsService;

// The command server the phones talk to, and the application's one server interface.
//
// In the embedded mode EmbeddedServer listens itself and answers the phones. In the standalone
// mode the daemon serves them and StandaloneServer hands each operation over to the daemon's
// process manager. Every public operation asks AppModeService for the mode when it is called.
//
// Everything runs on the thread's event loop.
class TcpServerService : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPort = EmbeddedServer::defaultPort;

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
    // event loop, so the status reads starting in between. In the standalone mode only a start
    // the person asked for may ask them for an administrator's consent.
    QCoro::Task<bool> startServer(RequestedBy requestedBy = RequestedBy::application);
    // Stops a running server; in any other status it only cancels the automatic restart. A power
    // action that waits out its delay is cancelled either way.
    QCoro::Task<void> stopServer();
    // The port of the next start; a running server keeps its port. 0 lets the system choose.
    void setPort(int port);
    // The server keeps no log of its own.
    void clearLogs();
    // Stops the server and closes both streams: nothing is signalled afterwards.
    QCoro::Task<void> dispose();

    ServerStatus status() const;
    // In the error status: whether the port is held by another program. Known of the embedded
    // server only; the daemon's failure does not say.
    bool portInUse() const;
    // The port the listener is bound to; 0 while there is none.
    int listeningPort() const;
    // A power command from the web remote, in the embedded mode: logged and carried out on the
    // phones' path, `requestedBy` naming who asked. False when the embedded server is not running.
    bool requestPower(contract::PowerAction action, const QString& requestedBy) {
        return !isStandalone() && _embedded->requestPower(action, requestedBy);
    }
    // The subscribed phones, in the order they first subscribed.
    const std::vector<ConnectedClient>& clients() const { return _embedded->clients(); }

    // Broadcast streams: a value reaches, in a later turn of the event loop and never from
    // inside a call of ours, the listeners that listened when it was made and still listen;
    // nothing is kept for later listeners. Every status set is a value, also one equal to the
    // previous.
    const BroadcastStream<ServerStatus>& statusStream() const { return _statusStream; }
    const BroadcastStream<LogEntry>& logStream() const { return _logStream; }

    // 1 s and 2 s unless a test asks for less.
    void setHeartbeatInterval(std::chrono::milliseconds interval);
    // Whether the embedded server's heartbeat timer runs: only while a phone is subscribed.
    bool heartbeatArmed() const { return _embedded->heartbeatArmed(); }
    void setRestartDelay(std::chrono::milliseconds delay);
    void setLogClock(EmbeddedServer::LogClock clock);
    // Who may send power commands to the embedded server (the daemon reads its own list from its
    // configuration file); none lets everyone act.
    void setPeerCheck(EmbeddedServer::PeerCheck check) { _embedded->setPeerCheck(std::move(check)); }

private:
    bool isStandalone() const;

    LoggerService& _logger;
    AppModeService& _appModeService;
    CommandService& _commandService;
    // Before the servers that fill them, so they outlive them.
    BroadcastStream<ServerStatus> _statusStream;
    BroadcastStream<LogEntry> _logStream;
    std::unique_ptr<EmbeddedServer> _embedded;
    std::optional<StandaloneServer> _standalone;
};
