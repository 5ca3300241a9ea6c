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
        if (auto removed = clients.remove(*client->conn))
            logger.logPeerLine(contract::deviceDisconnectedLine(removed->ip));
        client->conn->close();
    });
}

} // namespace

void sendHeartbeats(ClientManager& clients, logging::Logger& logger, asio::any_io_executor pool) {
    auto all = std::make_shared<std::vector<std::shared_ptr<ConnectedClient>>>(clients.getAll());
    for (std::size_t first = 0; first < all->size(); first += kSlice) {
        asio::post(pool, [all, first, &clients, &logger] {
            std::size_t last = std::min(all->size(), first + kSlice);
            for (std::size_t i = first; i < last; ++i) {
                auto& client = (*all)[i];
                if (client->heartbeatPending.exchange(true))
                    continue; // the previous heartbeat has not gone out yet
                auto executor = client->conn->executor();
                asio::dispatch(executor,
                               [client, &clients, &logger] { writeHeartbeat(client, clients, logger); });
            }
        });
    }
}

asio::awaitable<void> startHeartbeat(ClientManager& clients, logging::Logger& logger) {
    asio::steady_timer ticker(co_await asio::this_coro::executor);
    auto tick = asio::steady_timer::clock_type::now() + kHeartbeatPeriod;
    for (;;) {
        ticker.expires_at(tick);
        if (auto [error] = co_await ticker.async_wait(nothrow); error)
            co_return;
        sendHeartbeats(clients, logger, ticker.get_executor());
        tick += kHeartbeatPeriod;
        auto now = asio::steady_timer::clock_type::now();
        if (tick < now) // behind: one pass at once, then back on the grid
            tick += (now - tick) / kHeartbeatPeriod * kHeartbeatPeriod;
    }
}

} // namespace server
