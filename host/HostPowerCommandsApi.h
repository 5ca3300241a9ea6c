#pragma once

#include "host/SystemPrograms.h"
#include "host/bridge/PowerCommandsApi.h"
#include "platform/ProcessRunner.h"

namespace host {

// Shuts down, restarts or sleeps the computer for the application. Shutdown and restart grant
// the quit request that the system sends next, before they start, also when they then fail.
class HostPowerCommandsApi : public PowerCommandsApi {
public:
    HostPowerCommandsApi(ProcessRunner& processRunner, SystemPrograms programs);

    // Fail with BridgeError "SCRIPT_ERROR" and the program's error text.
    QCoro::Task<void> shutdown() override;
    QCoro::Task<void> restart() override;
    // Succeeds once the program has started; throws std::system_error when it cannot start.
    QCoro::Task<void> sleep() override;

private:
    QCoro::Task<void> endSession(ProgramCall call);

    ProcessRunner& _processRunner;
    SystemPrograms _programs;
};

} // namespace host
