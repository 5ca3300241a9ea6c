#pragma once

#include "app/models/RequestedBy.h"
#include "app/models/ServerStatus.h"

#include <QCoroTask>

class AutoStartService;
class LoggerService;
class ServerProcessService;
class SettingsService;

// The standalone mode's side of TcpServerService (internal to it): the daemon serves the phones,
// so every operation hands over to the daemon's process manager, and a start also writes the
// daemon's configuration and turns on its auto-start. Where the service's installation starts
// the daemon (systemd), a start the person asked for installs it first, so that the service's
// daemon is the only one; where it cannot be installed, the window says the server then runs
// only while the user is logged in.
class StandaloneServer {
public:
    StandaloneServer(LoggerService& logger, ServerProcessService& serverProcessService,
                     SettingsService& settingsService, AutoStartService& autoStartService);

    QCoro::Task<void> init();
    // True when the daemon runs afterwards.
    QCoro::Task<bool> start(RequestedBy requestedBy);
    QCoro::Task<void> stop();
    void setPort(int port);
    void clearLogs();
    QCoro::Task<void> dispose();
    ServerStatus status() const;

    ServerProcessService& daemon() { return _serverProcessService; }

private:
    LoggerService& _logger;
    ServerProcessService& _serverProcessService;
    SettingsService& _settingsService;
    AutoStartService& _autoStartService;
};
