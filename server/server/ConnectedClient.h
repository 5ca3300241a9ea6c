#pragma once

#include "server/server/Connection.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace server {

// A subscribed client as the registry holds it.
struct ConnectedClient {
    using Clock = std::chrono::system_clock;

    std::shared_ptr<Connection> conn;
    std::string ip;
    std::string version;
    Clock::time_point connectedAt;
    std::atomic<Clock::time_point> lastActive; // written by the heartbeat only; nothing reads it
    // Set while a heartbeat for this client waits or is being written, so a client that stops
    // reading collects at most one pending heartbeat.
    std::atomic<bool> heartbeatPending{false};
};

} // namespace server
