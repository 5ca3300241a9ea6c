#pragma once

#include "server/server/ConnectedClient.h"

#include <functional>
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
    // Told, outside the lock, when the registry gains its first client (true) or loses its last
    // (false). Calls from several threads may arrive out of order, so a listener asks empty()
    // before it acts.
    using OccupancyListener = std::function<void(bool occupied)>;

    void add(std::shared_ptr<Connection> conn, std::string ip, std::string version);
    // The removed client, or null when the connection was not registered.
    std::shared_ptr<ConnectedClient> remove(const Connection& conn);
    std::vector<std::shared_ptr<ConnectedClient>> getAll() const;
    bool contains(const Connection& conn) const;
    bool empty() const;

    // Set before the registry is shared.
    void setOccupancyListener(OccupancyListener listener) { _occupancyListener = std::move(listener); }

private:
    mutable std::shared_mutex _mu;
    std::unordered_map<const Connection*, std::shared_ptr<ConnectedClient>> _clients;
    OccupancyListener _occupancyListener;
};

} // namespace server
