#pragma once

#include "server/server/Awaitable.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace logging {
class Logger;
}

namespace server {

class ClientManager;

inline constexpr std::chrono::milliseconds kHeartbeatPeriod{1000};

// The heartbeat task: a pass over the registry every period while it holds a client. The ticker
// is armed when the first client subscribes (the first pass one period later) and stopped when
// the last one leaves, so a daemon without phones never wakes. A pass due while the previous one
// still runs starts at once after it; further missed ticks are dropped.
class Heartbeat {
public:
    // Runs its passes on the threads of `pool`.
    Heartbeat(asio::io_context& pool, ClientManager& clients, logging::Logger& logger,
              std::chrono::steady_clock::duration period = kHeartbeatPeriod);
    ~Heartbeat();
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // From now on the ticker follows the registry (armed at once when it holds clients already).
    void start();
    // Whether a pass is due: the ticker runs.
    bool armed() const { return _armed; }

private:
    void follow();
    void arm();
    void onTick(std::uint64_t generation);

    asio::io_context& _pool;
    ClientManager& _clients;
    logging::Logger& _logger;
    const std::chrono::steady_clock::duration _period;
    asio::strand<asio::io_context::executor_type> _strand;
    asio::steady_timer _ticker; // used on the strand only
    std::chrono::steady_clock::time_point _tick;
    // Each arming gets a number of its own, so a wait cancelled by an earlier stop does nothing.
    std::uint64_t _generation = 0;
    std::atomic<bool> _armed{false};
};

// One pass: starts the heartbeat write of every registered client without waiting for any to
// finish, so a client that stops reading holds up nobody else. The registry is taken in slices
// that the threads of `pool` work through side by side, each writing to the sockets that take
// the heartbeat at once itself; only a connection busy with another write gets it through its
// executor. A client whose write fails is unregistered and its connection closed.
void sendHeartbeats(ClientManager& clients, logging::Logger& logger, asio::any_io_executor pool);

} // namespace server
