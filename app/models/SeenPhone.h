#pragma once

#include <QString>
#include <chrono>

// A phone that spoke to this computer's server, as the Phones view lists it.
struct SeenPhone {
    using Clock = std::chrono::system_clock;

    // The peer's address in normal form (contract/AllowedPeers.h).
    QString address;
    // Field 2 of its last "subscribe", as the log quotes it; empty until it subscribed.
    QString appVersion;
    Clock::time_point firstSeen;
    Clock::time_point lastSeen;
    // Its last command: a protocol word ("status", "subscribe", "shutdown", "restart", "sleep"),
    // or an unknown command as the log quotes it (`lastCommandKnown` false).
    QString lastCommand;
    bool lastCommandKnown = true;
    // The last command was a power command refused because the phone is not allowed.
    bool lastRefused = false;
    // May send power commands while only allowed phones may.
    bool allowed = false;

    bool operator==(const SeenPhone&) const = default;
};
