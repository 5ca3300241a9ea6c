#pragma once

#include "contract/Protocol.h"

#include <QCoroTask>
#include <QString>

// What the web remote's interface asks of the rest of the application.
class WebRemoteBackend {
public:
    virtual ~WebRemoteBackend() = default;

    // This computer's name, as the page shows it.
    virtual QString computerName() const = 0;
    // The command server's status word: "running", "stopped", "starting", "stopping", "error".
    virtual QString serverStatus() const = 0;
    virtual QString version() const = 0;

    enum class PowerOutcome { accepted, serverNotRunning };
    // Hands the action to the command server as a phone's command would reach it. `ip` and
    // `browserName` name who asked, for the log.
    virtual QCoro::Task<PowerOutcome> requestPower(contract::PowerAction action, QString ip,
                                                   QString browserName) = 0;
};
