/*
 * Computes the countdown of a waiting power action and derives its log wording from the protocol's
 * request lines.
 */
#include "app/models/PendingPowerAction.h"

#include "app/core/ContractText.h"

#include <algorithm>

namespace {

constexpr std::string_view kRequestedBy = " requested by ";

// An action missing from the table falls back to its first command.
const contract::PowerCommand& commandOf(contract::PowerAction action) {
    for (const contract::PowerCommand& command : contract::kPowerCommands)
        if (command.action == action)
            return command;
    return contract::kPowerCommands[0];
}

} // namespace

int PendingPowerAction::secondsLeft(Clock::time_point now) const {
    if (now >= deadline)
        return 0;
    // With 4.2 seconds left this gives 5, so 0 appears only at the deadline.
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(deadline - now).count());
}

double PendingPowerAction::fractionLeft(Clock::time_point now) const {
    if (delay <= std::chrono::seconds(0) || now >= deadline)
        return 0;
    const std::chrono::duration<double> left = deadline - now;
    // 15 of 30 seconds left gives 0.5; the cap covers a `now` earlier than the start.
    return std::min(1.0, left / std::chrono::duration<double>(delay));
}

QString powerActionLogOpening(contract::PowerAction action) {
    // The request line is "<opening> requested by {ip}"; the delay's lines share its opening.
    const std::string_view line = commandOf(action).requestLine;
    return contractText(line.substr(0, line.rfind(kRequestedBy)));
}

QString powerActionLogName(contract::PowerAction action) {
    const QString opening = powerActionLogOpening(action);
    // In "[POWER] SHUTDOWN" the last space is at 7, so the word starts at 8; without a space the
    // whole text is returned.
    return opening.mid(opening.lastIndexOf(u' ') + 1);
}
