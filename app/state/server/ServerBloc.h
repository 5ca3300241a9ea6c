#pragma once

#include "app/state/Bloc.h"
#include "app/state/server/OnClearLogs.h"
#include "app/state/server/OnLocalNameChanged.h"
#include "app/state/server/OnLogReceived.h"
#include "app/state/server/OnNetworkInfoChanged.h"
#include "app/state/server/OnServerStatusChanged.h"
#include "app/state/server/OnSetPort.h"
#include "app/state/server/OnStartServer.h"
#include "app/state/server/OnStopServer.h"
#include "app/state/server/ServerEvent.h"
#include "app/state/server/ServerState.h"

#include <QList>
#include <QMetaObject>
#include <chrono>

class AutoStartService;
class DiscoveryService;
class NetworkInfoService;
class SettingsService;
class TcpServerService;

// The state machine behind everything the screens show about the command server. It follows the
// server's status and log and the network facts, and turns the screens' events into calls on the
// services. It talks to TcpServerService in both operation modes; that service forwards to the
// daemon in the standalone mode.
//
// A screen sends events with `add(OnStartServer())`, `add(OnSetPort(9000))`, …, reads `state()`
// and redraws on `stateChanged`.
class ServerBloc : public Bloc<ServerState, ServerEvent> {
    Q_OBJECT
public:
    // Between the stop and the start when the port changes while the server runs.
    static constexpr std::chrono::milliseconds kRestartPause{200};

    // Subscribes to the services' streams, starts the initial network query and, unless this
    // start is minimised, the network monitor. The initial status is the server's current one.
    ServerBloc(AutoStartService& autoStartService, int initialPort, NetworkInfoService& networkInfoService,
               SettingsService& settingsService, TcpServerService& tcpServerService,
               QObject* parent = nullptr);

    // Ends the subscriptions, disposes of the network monitor and then of the server (which
    // stops an embedded server), then closes the machine.
    QCoro::Task<void> close() override;

    // Follows the computer's ".local" name from now on.
    void followLocalName(DiscoveryService& discovery);

Q_SIGNALS:
    // Each new state, in a later turn of the event loop; nothing after `close`.
    void stateChanged(const ServerState& state);

protected:
    void emitState(const ServerState& state) override;

private:
    QCoro::Task<void> loadInitialNetworkInfo();

    QCoro::Task<void> handleStartServer();
    QCoro::Task<void> handleStopServer();
    QCoro::Task<void> handleSetPort(OnSetPort event);
    // A running server stops and starts again on the port set; one that failed starts on it.
    QCoro::Task<void> moveServer();
    void handleServerStatusChanged(const OnServerStatusChanged& event);
    void handleLogReceived(const OnLogReceived& event);
    void handleNetworkInfoChanged(const OnNetworkInfoChanged& event);
    void handleClearLogs();
    void handleLocalNameChanged(const OnLocalNameChanged& event);

    AutoStartService& _autoStartService;
    NetworkInfoService& _networkInfoService;
    SettingsService& _settingsService;
    TcpServerService& _tcpServerService;
    QList<QMetaObject::Connection> _subscriptions;
    bool _closing = false;
};
