#pragma once

#include "contract/Protocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace contract {

// A server log line (LogLines.h) that tells what a peer asked for, read back: the application
// learns from its server's log which phones spoke to it, in the embedded mode and from the
// daemon's log file alike. Lines of other kinds, and lines whose {ip} is not an IP address (the
// web remote names its browsers there), are none.
struct PeerLogLine {
    enum class Kind { statusCheck, connected, powerRequest, refused, unknownCommand };

    Kind kind = Kind::statusCheck;
    std::string ip;                      // in normal form (AllowedPeers.h)
    std::string version;                 // connected: as the line quotes it
    std::string command;                 // unknownCommand: as the line quotes it
    const PowerCommand* power = nullptr; // powerRequest and refused
    bool legacy = false;                 // powerRequest of the old protocol

    static std::optional<PeerLogLine> parse(std::string_view line);
};

} // namespace contract
