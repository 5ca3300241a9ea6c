/*
 * Looks up rows of kPowerCommands by command word, legacy word or action; results refer to that
 * constant table, so callers never free them.
 */
#include "contract/Protocol.h"

#include <algorithm>

namespace contract {

const PowerCommand* findPowerCommand(std::string_view command) {
    // Case counts: "shutdown" matches here, "Shutdown" only as a legacy word.
    auto found = std::ranges::find(kPowerCommands, command, &PowerCommand::command);
    return found == std::end(kPowerCommands) ? nullptr : found;
}

const PowerCommand* findLegacyPowerCommand(std::string_view word) {
    auto found = std::ranges::find(kPowerCommands, word, &PowerCommand::legacyWord);
    return found == std::end(kPowerCommands) ? nullptr : found;
}

const PowerCommand& powerCommandFor(PowerAction action) {
    // Dereferenced without a check, so a new PowerAction needs its row.
    return *std::ranges::find(kPowerCommands, action, &PowerCommand::action);
}

} // namespace contract
