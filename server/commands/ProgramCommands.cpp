#include "server/commands/ProgramCommands.h"

#include "server/logging/Logger.h"

namespace commands {

ProgramCommands::ProgramCommands(ProgramTable table, logging::Logger& console, bool asRoot)
    : _table(std::move(table))
    , _console(console)
    , _asRoot(asRoot) {}

void ProgramCommands::ExecuteShutdown() {
    start(_asRoot ? _table.shutdownAsRoot : _table.shutdownAsUser);
}

void ProgramCommands::ExecuteRestart() {
    start(_asRoot ? _table.restartAsRoot : _table.restartAsUser);
}

void ProgramCommands::ExecuteSleep() {
    start(_table.sleep);
}

void ProgramCommands::start(const Program& program) {
    if (auto error = run(program))
        _console.Print("❌ Command failed: " + *error + "\n");
}

} // namespace commands
