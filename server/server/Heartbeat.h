#pragma once

#include "server/server/Awaitable.h"

#include <chrono>

namespace logging {
class Logger;
}

namespace server {

class ClientManager;

inline constexpr std::chrono::milliseconds kHeartbeatPeriod{1000};

// The heartbeat task: a pass over the registry every period, the first one period after it
// starts. A pass due while the previous one still runs starts at once after it; further missed
// ticks are dropped.
asio::awaitable<void> startHeartbeat(ClientManager& clients, logging::Logger& logger);

// One pass: starts the heartbeat write of every registered client without waiting for any to
// finish, so a client that stops reading holds up nobody else. The registry is taken in slices
// that the threads of `pool` work through side by side. A client whose write fails is
// unregistered and its connection closed.
void sendHeartbeats(ClientManager& clients, logging::Logger& logger, asio::any_io_executor pool);

} // namespace server
