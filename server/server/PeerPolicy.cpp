#include "server/server/PeerPolicy.h"

namespace server {

void PeerPolicy::set(contract::AllowedPeers peers) {
    auto replacement = std::make_shared<const contract::AllowedPeers>(std::move(peers));
    std::lock_guard lock(_mu);
    _peers = std::move(replacement);
}

contract::AllowedPeers PeerPolicy::get() const {
    return *current();
}

bool PeerPolicy::allows(std::string_view ip) const {
    if (_refresh)
        _refresh();
    // The check runs outside the lock, on the list in force when it began.
    return current()->allows(ip);
}

std::shared_ptr<const contract::AllowedPeers> PeerPolicy::current() const {
    std::lock_guard lock(_mu);
    return _peers;
}

} // namespace server
