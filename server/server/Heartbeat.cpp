#include "server/server/Heartbeat.h"

#include "contract/LogLines.h"
#include "contract/Protocol.h"
#include "server/logging/Logger.h"
#include "server/server/ClientManager.h"

#include <algorithm>
#include <vector>

namespace server {

namespace {

constexpr std::size_t kSlice = 256;

// A client whose heartbeat could not be written is gone.
void drop(const ConnectedClient& client, ClientManager& clients, logging::Logger& logger) {
    if (auto removed = clients.remove(*client.conn))
        logger.logPeerLine(contract::deviceDisconnectedLine(removed->ip));
    client.conn->close();
}

// Runs on the client's connection executor.
void writeHeartbeat(std::shared_ptr<ConnectedClient> client, ClientManager& clients,
                    logging::Logger& logger) {
    auto& conn = *client->conn;
    conn.send(contract::kHeartbeat, [client = std::move(client), &clients, &logger](std::error_code error) {
        client->heartbeatPending = false;
        if (!error) {
            client->lastActive = ConnectedClient::Clock::now();
            return;
        }
        drop(*client, clients, logger);
    });
}

} // namespace

void sendHeartbeats(ClientManager& clients, logging::Logger& logger, asio::any_io_executor pool) {
    auto all = std::make_shared<std::vector<std::shared_ptr<ConnectedClient>>>(clients.getAll());
    auto slice = [all, &clients, &logger](std::size_t first) {
        const auto now = ConnectedClient::Clock::now();
        std::size_t last = std::min(all->size(), first + kSlice);
        for (std::size_t i = first; i < last; ++i) {
            auto& client = (*all)[i];
            if (client->heartbeatPending)
                continue; // the previous heartbeat has not gone out yet
            // Most sockets take it at once, written from this thread: no handler per client.
            if (auto written = client->conn->trySendNow(contract::kHeartbeat)) {
                if (*written)
                    drop(*client, clients, logger);
                else
                    client->lastActive = now;
                continue;
            }
            if (client->heartbeatPending.exchange(true))
                continue;
            auto executor = client->conn->executor();
            asio::dispatch(executor,
                           [client, &clients, &logger] { writeHeartbeat(client, clients, logger); });
        }
    };
    // The other threads take the later slices; this one does the first, so a pass over a few
    // phones wakes no other thread.
    for (std::size_t first = kSlice; first < all->size(); first += kSlice)
        asio::post(pool, [slice, first] { slice(first); });
    slice(0);
}

Heartbeat::Heartbeat(asio::io_context& pool, ClientManager& clients, logging::Logger& logger,
                     std::chrono::steady_clock::duration period)
    : _pool(pool)
    , _clients(clients)
    , _logger(logger)
    , _period(period)
    , _strand(asio::make_strand(pool))
    , _ticker(_strand) {}

Heartbeat::~Heartbeat() {
    _clients.setOccupancyListener(nullptr);
}

void Heartbeat::start() {
    _clients.setOccupancyListener([this](bool) { asio::post(_strand, [this] { follow(); }); });
    asio::post(_strand, [this] { follow(); });
}

// On the strand: armed exactly while the registry holds a client. Listener calls may arrive out
// of order, so the registry itself decides.
void Heartbeat::follow() {
    const bool wanted = !_clients.empty();
    if (wanted == _armed)
        return;
    if (wanted) {
        arm();
    } else {
        _armed = false;
        ++_generation;
        _ticker.cancel();
    }
}

void Heartbeat::arm() {
    _armed = true;
    const std::uint64_t generation = ++_generation;
    _tick = std::chrono::steady_clock::now() + _period;
    _ticker.expires_at(_tick);
    _ticker.async_wait([this, generation](std::error_code error) {
        if (!error)
            onTick(generation);
    });
}

void Heartbeat::onTick(std::uint64_t generation) {
    if (generation != _generation)
        return; // stopped, and maybe armed again, since this wait began
    sendHeartbeats(_clients, _logger, _pool.get_executor());
    if (_clients.empty()) {
        _armed = false;
        ++_generation;
        return;
    }
    _tick += _period;
    const auto now = std::chrono::steady_clock::now();
    if (_tick < now) // behind: one pass at once, then back on the grid
        _tick += (now - _tick) / _period * _period;
    _ticker.expires_at(_tick);
    _ticker.async_wait([this, generation](std::error_code error) {
        if (!error)
            onTick(generation);
    });
}

} // namespace server
