/*
 * Picks the program for each power operation by user and starts it. The three requests meet in
 * start(), which holds one mutex while it checks and records the process id per operation, so two
 * simultaneous requests cannot both start a program.
 */
#include "server/commands/ProgramCommands.h"

#include "server/logging/Logger.h"

namespace commands {

namespace {

constexpr std::string_view kOperationNames[] = {"Shutdown", "Restart", "Sleep"};

} // namespace

ProgramCommands::ProgramCommands(ProgramTable table, logging::Logger& logger, bool asRoot)
    : _table(std::move(table))
    , _logger(logger)
    , _asRoot(asRoot) {}

void ProgramCommands::executeShutdown() {
    start(kShutdown, _asRoot ? _table.shutdownAsRoot : _table.shutdownAsUser);
}

void ProgramCommands::executeRestart() {
    start(kRestart, _asRoot ? _table.restartAsRoot : _table.restartAsUser);
}

void ProgramCommands::executeSleep() {
    start(kSleep, _table.sleep);
}

void ProgramCommands::start(Operation operation, const Program& program) {
    std::unique_lock lock(_mu);
    // The value -1 means nothing was started, so the reaper is asked only about a real process id.
    if (_running[operation] > 0 && _reaper.running(_running[operation])) {
        lock.unlock();
        _logger.log("⏳ %s is already running (%s), not started again", kOperationNames[operation],
                    program.name);
        return;
    }
    auto started = run(program);
    if (started.pid > 0) {
        _running[operation] = started.pid;
        _reaper.add(started.pid);
        return;
    }
    // Forgetting the old id lets the next request try again.
    _running[operation] = -1;
    lock.unlock();
    _logger.print("❌ Command failed: " + started.error + "\n");
}

} // namespace commands
