#pragma once

#include "server/commands/Commands.h"
#include "server/commands/PowerCommands.h"
#include "server/commands/ProgramTable.h"

namespace logging {
class Logger;
}

namespace commands {

// Power operations carried out by starting the programs of a table: the superuser row when the
// daemon runs as root, the user row otherwise. A program that cannot be started is reported on
// standard output only.
class ProgramCommands final : public PowerCommands {
public:
    ProgramCommands(ProgramTable table, logging::Logger& console, bool asRoot = isRoot());

    void executeShutdown() override;
    void executeRestart() override;
    void executeSleep() override;

private:
    void start(const Program& program);

    ProgramTable _table;
    logging::Logger& _console;
    bool _asRoot;
};

} // namespace commands
