#include "server/server/Heartbeat.h"

#include "server/logging/Logger.h"
#include "server/server/ClientManager.h"

namespace server {

namespace {

asio::awaitable<void> writeHeartbeat(std::shared_ptr<ConnectedClient> client, ClientManager& clients,
                                     logging::Logger& logger) {
    std::error_code error = co_await client->Conn->Write(kHeartbeat);
    client->HeartbeatPending = false;
    if (!error) {
        client->LastActive = ConnectedClient::Clock::now();
        co_return;
    }
    if (auto removed = clients.Remove(*client->Conn))
        logger.Log("[-] Device disconnected: %s", removed->IP);
    client->Conn->Close();
}

} // namespace

void sendHeartbeats(ClientManager& clients, logging::Logger& logger) {
    for (auto& client : clients.GetAll()) {
        if (client->HeartbeatPending.exchange(true))
            continue; // the previous heartbeat has not gone out yet
        auto executor = client->Conn->Executor();
        asio::co_spawn(executor, writeHeartbeat(std::move(client), clients, logger), asio::detached);
    }
}

asio::awaitable<void> StartHeartbeat(ClientManager& clients, logging::Logger& logger) {
    asio::steady_timer ticker(co_await asio::this_coro::executor);
    auto tick = asio::steady_timer::clock_type::now() + kHeartbeatPeriod;
    for (;;) {
        ticker.expires_at(tick);
        if (auto [error] = co_await ticker.async_wait(nothrow); error)
            co_return;
        sendHeartbeats(clients, logger);
        tick += kHeartbeatPeriod;
        auto now = asio::steady_timer::clock_type::now();
        if (tick < now) // behind: one pass at once, then back on the grid
            tick += (now - tick) / kHeartbeatPeriod * kHeartbeatPeriod;
    }
}

} // namespace server
