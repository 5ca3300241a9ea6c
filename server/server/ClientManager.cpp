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

    std::unique_lock lock(_mu);
    const Connection* key = client->conn.get();
    _clients.insert_or_assign(key, std::move(client));
}

std::shared_ptr<ConnectedClient> ClientManager::remove(const Connection& conn) {
    std::unique_lock lock(_mu);
    auto entry = _clients.find(&conn);
    if (entry == _clients.end())
        return nullptr;
    auto client = std::move(entry->second);
    _clients.erase(entry);
    return client;
}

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

} // namespace server
