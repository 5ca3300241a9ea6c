#pragma once

#include "host/SystemPrograms.h"
#include "host/bridge/PowerCommandsApi.h"
#include "platform/ProcessRunner.h"

#include <QSet>
#include <QString>

namespace host {

// Shuts down, restarts or sleeps the computer for the application. Shutdown and restart grant
// the quit request that the system sends next, before they start, also when they then fail.
class HostPowerCommandsApi : public PowerCommandsApi {
public:
    HostPowerCommandsApi(ProcessRunner& processRunner, SystemPrograms programs);

    // Fail with BridgeError "SCRIPT_ERROR" and the program's error text. While the program of
    // one is still running, a second call starts no second copy: it says so in the log and
    // succeeds, the action being under way.
    QCoro::Task<void> shutdown() override;
    QCoro::Task<void> restart() override;
    // Succeeds once the program has started; throws std::system_error when it cannot start.
    QCoro::Task<void> sleep() override;

private:
    QCoro::Task<void> endSession(ProgramCall call, QString action);

    ProcessRunner& _processRunner;
    SystemPrograms _programs;
    // The actions whose program runs now.
    QSet<QString> _running;
};

} // namespace host
