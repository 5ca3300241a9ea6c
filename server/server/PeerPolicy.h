#pragma once

#include "contract/AllowedPeers.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace server {

// Who may send power commands: asked by the sessions, replaced by the configuration watch while
// they run.
class PeerPolicy {
public:
    void set(contract::AllowedPeers peers);
    contract::AllowedPeers get() const;
    // Runs the refresh first (the configuration watch's look at its file), then answers from the
    // list in force.
    bool allows(std::string_view ip) const;
    // Set before the sessions start; it may call `set`.
    void setRefresh(std::function<void()> refresh) { _refresh = std::move(refresh); }

private:
    std::shared_ptr<const contract::AllowedPeers> current() const;

    std::function<void()> _refresh;
    mutable std::mutex _mu;
    std::shared_ptr<const contract::AllowedPeers> _peers = std::make_shared<const contract::AllowedPeers>();
};

} // namespace server
