#pragma once

#include "contract/Text.h"

#include <chrono>
#include <cstddef>

namespace contract {

// Where the daemon and the in-app server must behave differently; everything else about the
// protocol is the same for both. Each server reads its own row, kDaemonRules or kInAppRules.
struct ServerRules {
    enum class LegacyOrder {
        replyLogActionClose, // daemon
        replyCloseLogAction, // in-app server
    };

    bool dualStack;                             // IPv4 and IPv6 wildcard, or IPv4 0.0.0.0 only
    std::size_t readLimit;                      // bytes of one message; 0: whatever one chunk delivers
    TextEncoding encoding;                      // how received bytes become text
    std::chrono::seconds firstMessageTimeLimit; // zero: none
    bool closesOnEmptyFirstMessage;             // or ignores it and keeps the connection
    bool readsOnAfterInvalidFormat;             // or reads nothing more from the connection
    // Subscribed: only "ZELK:" messages with 3 fields reach the dispatch and the rest is ignored,
    // or every message is handled like a first message.
    bool subscribedHandledAsFirstMessage;
    bool acceptsStopServer; // from a loopback peer, as a first message
    LegacyOrder legacyOrder;
    bool storesClientVersion;
    bool printsWriteFailures;     // on standard output, or ignores them
    bool runsPowerProgramsItself; // or asks the host application
};

inline constexpr ServerRules kDaemonRules{
    .dualStack = true,
    .readLimit = 1024,
    .encoding = TextEncoding::utf8,
    .firstMessageTimeLimit = std::chrono::seconds(5),
    .closesOnEmptyFirstMessage = true,
    .readsOnAfterInvalidFormat = false,
    .subscribedHandledAsFirstMessage = false,
    .acceptsStopServer = true,
    .legacyOrder = ServerRules::LegacyOrder::replyLogActionClose,
    .storesClientVersion = true,
    .printsWriteFailures = true,
    .runsPowerProgramsItself = true,
};

inline constexpr ServerRules kInAppRules{
    .dualStack = false,
    .readLimit = 0,
    .encoding = TextEncoding::latin1,
    .firstMessageTimeLimit = std::chrono::seconds(0),
    .closesOnEmptyFirstMessage = false,
    .readsOnAfterInvalidFormat = true,
    .subscribedHandledAsFirstMessage = true,
    .acceptsStopServer = false,
    .legacyOrder = ServerRules::LegacyOrder::replyCloseLogAction,
    .storesClientVersion = false,
    .printsWriteFailures = false,
    .runsPowerProgramsItself = false,
};

} // namespace contract
