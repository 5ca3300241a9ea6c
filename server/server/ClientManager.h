#pragma once

#include "server/server/ConnectedClient.h"

#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

// The registry of subscribed clients, keyed by the connection itself. Shared by the connection
// tasks and the heartbeat task: Add and Remove lock exclusively, getAll and Contains shared.
class ClientManager {
public:
    void add(std::shared_ptr<Connection> conn, std::string ip, std::string version);
    // The removed client, or null when the connection was not registered.
    std::shared_ptr<ConnectedClient> remove(const Connection& conn);
    std::vector<std::shared_ptr<ConnectedClient>> getAll() const;
    bool contains(const Connection& conn) const;

private:
    mutable std::shared_mutex _mu;
    std::unordered_map<const Connection*, std::shared_ptr<ConnectedClient>> _clients;
};

} // namespace server
