#pragma once

#include "contract/Protocol.h"

#include <QString>
#include <chrono>
#include <optional>

// A power action a peer asked for that waits out the delay the person set, so that whoever sits
// at the computer can cancel it or carry it out at once.
struct PendingPowerAction {
    using Clock = std::chrono::steady_clock;

    contract::PowerAction action = contract::PowerAction::shutdown;
    // Who asked: the peer's address text; for the web remote "<address> (web: <name>)".
    QString requestedBy;
    std::chrono::seconds delay{0};
    Clock::time_point deadline;
    // The different action that waited before and was replaced by this one.
    std::optional<contract::PowerAction> replaced;

    // Whole seconds left at `now`, rounded up: the delay at the start, 0 once the deadline has
    // come.
    int secondsLeft(Clock::time_point now) const;
    // How much of the delay is left at `now`, from 1 at the start to 0 at the deadline.
    double fractionLeft(Clock::time_point now) const;

    bool operator==(const PendingPowerAction&) const = default;
};

// The opening of the action's log lines, as the request line has it: "[POWER] SHUTDOWN",
// "[RESTART] RESTART", "[SLEEP] SLEEP".
QString powerActionLogOpening(contract::PowerAction action);
// The action's word in the log lines: "SHUTDOWN", "RESTART", "SLEEP".
QString powerActionLogName(contract::PowerAction action);
