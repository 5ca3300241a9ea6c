/*
 * Maps each connection's address to its client record under one shared mutex. Adding and removing
 * note under the lock whether the map was empty before or is empty after, and tell the occupancy
 * listener once the lock is released.
 */
#include "server/server/ClientManager.h"

#include <mutex>

namespace server {

void ClientManager::add(std::shared_ptr<Connection> conn, std::string ip, std::string version) {
    auto client = std::make_shared<ConnectedClient>();
    client->conn = std::move(conn);
    client->ip = std::move(ip);
    client->version = std::move(version);
    client->connectedAt = ConnectedClient::Clock::now();
    client->lastActive = client->connectedAt;

    bool first = false;
    {
        std::unique_lock lock(_mu);
        first = _clients.empty();
        // Read before the call because argument evaluation order is unspecified: client might
        // already be moved from. The record owns the connection, so the key stays valid while the
        // entry exists.
        const Connection* key = client->conn.get();
        _clients.insert_or_assign(key, std::move(client));
    }
    if (first && _occupancyListener)
        _occupancyListener(true);
}

std::shared_ptr<ConnectedClient> ClientManager::remove(const Connection& conn) {
    std::shared_ptr<ConnectedClient> client;
    bool last = false;
    {
        std::unique_lock lock(_mu);
        auto entry = _clients.find(&conn);
        // The heartbeat and the session may both remove a connection; the second gets null and
        // logs no disconnect.
        if (entry == _clients.end())
            return nullptr;
        client = std::move(entry->second);
        _clients.erase(entry);
        last = _clients.empty();
    }
    if (last && _occupancyListener)
        _occupancyListener(false);
    return client;
}

// Copies the pointers, so callers iterate without the lock and a record removed meanwhile stays
// alive.
std::vector<std::shared_ptr<ConnectedClient>> ClientManager::getAll() const {
    std::shared_lock lock(_mu);
    std::vector<std::shared_ptr<ConnectedClient>> all;
    all.reserve(_clients.size());
    for (const auto& [conn, client] : _clients)
        all.push_back(client);
    return all;
}

bool ClientManager::contains(const Connection& conn) const {
    std::shared_lock lock(_mu);
    return _clients.contains(&conn);
}

bool ClientManager::empty() const {
    std::shared_lock lock(_mu);
    return _clients.empty();
}

} // namespace server
