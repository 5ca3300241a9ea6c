#pragma once

#include "host/SystemPrograms.h"
#include "host/bridge/PowerCommandsApi.h"
#include "platform/ProcessRunner.h"

#include <QProcess>
#include <QSet>
#include <QString>

namespace host {

// Shuts down, restarts or sleeps the computer for the application. Shutdown and restart grant
// the quit request that the system sends next, before they start, also when they then fail.
// While the program of an action still runs, the same action starts no second copy: it prints
// that the action is already running and succeeds, the action being under way.
class HostPowerCommandsApi : public PowerCommandsApi {
public:
    HostPowerCommandsApi(ProcessRunner& processRunner, SystemPrograms programs);
    ~HostPowerCommandsApi() override;

    // Fail with BridgeError "SCRIPT_ERROR" and the program's error text.
    QCoro::Task<void> shutdown() override;
    QCoro::Task<void> restart() override;
    // Succeeds once the program has started; throws std::system_error when it cannot start.
    QCoro::Task<void> sleep() override;

private:
    QCoro::Task<void> endSession(ProgramCall call, QString action);

    ProcessRunner& _processRunner;
    SystemPrograms _programs;
    // The session-ending actions whose program runs now.
    QSet<QString> _running;
    // Our own child, not a detached one, so that its end is known for certain: the event loop
    // reaps it and its state says whether it still runs, with no thread waiting for it.
    QProcess _sleepProgram;
};

} // namespace host
