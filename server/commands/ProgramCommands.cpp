#include "server/commands/ProgramCommands.h"

#include "server/logging/Logger.h"

namespace commands {

ProgramCommands::ProgramCommands(ProgramTable table, logging::Logger& console, bool asRoot)
    : _table(std::move(table))
    , _console(console)
    , _asRoot(asRoot) {}

void ProgramCommands::executeShutdown() {
    start(_asRoot ? _table.shutdownAsRoot : _table.shutdownAsUser);
}

void ProgramCommands::executeRestart() {
    start(_asRoot ? _table.restartAsRoot : _table.restartAsUser);
}

void ProgramCommands::executeSleep() {
    start(_table.sleep);
}

void ProgramCommands::start(const Program& program) {
    if (auto error = run(program))
        _console.print("❌ Command failed: " + *error + "\n");
}

} // namespace commands
