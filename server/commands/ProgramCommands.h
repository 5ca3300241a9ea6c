#pragma once

#include "server/commands/ChildReaper.h"
#include "server/commands/Commands.h"
#include "server/commands/PowerCommands.h"
#include "server/commands/ProgramTable.h"

#include <mutex>
#include <string_view>

namespace logging {
class Logger;
}

namespace commands {

// Power operations carried out by starting the programs of a table: the superuser row when the
// daemon runs as root, the user row otherwise. A program that cannot be started is reported on
// standard output only. While the program of an operation still runs, asking for the operation
// again starts no second copy; the log says so.
class ProgramCommands final : public PowerCommands {
public:
    ProgramCommands(ProgramTable table, logging::Logger& logger, bool asRoot = isRoot());

    void executeShutdown() override;
    void executeRestart() override;
    void executeSleep() override;

private:
    enum Operation { kShutdown, kRestart, kSleep, kOperations };

    void start(Operation operation, const Program& program);

    ProgramTable _table;
    logging::Logger& _logger;
    bool _asRoot;
    std::mutex _mu;
    pid_t _running[kOperations] = {-1, -1, -1};
    ChildReaper _reaper;
};

} // namespace commands
