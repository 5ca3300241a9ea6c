#pragma once

#include <chrono>
#include <string_view>

#include "server/server/Awaitable.h"

namespace logging {
class Logger;
}

namespace server {

class ClientManager;

inline constexpr std::chrono::milliseconds kHeartbeatPeriod{1000};
inline constexpr std::string_view kHeartbeat = "ZELK:heartbeat\n";

// The heartbeat task: a pass over the registry every period, the first one period after it
// starts. A pass due while the previous one still runs starts at once after it; further missed
// ticks are dropped.
asio::awaitable<void> StartHeartbeat(ClientManager& clients, logging::Logger& logger);

// One pass: starts the heartbeat write of every registered client, in registry order, without
// waiting for each to finish, so a client that stops reading holds up nobody else. A client
// whose write fails is unregistered and its connection closed.
void sendHeartbeats(ClientManager& clients, logging::Logger& logger);

} // namespace server
