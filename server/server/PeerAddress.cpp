/*
 * Reduces IPv4-mapped IPv6 addresses to plain IPv4 text, so the exact loopback comparison also
 * matches local IPv4 peers.
 */
#include "server/server/PeerAddress.h"

namespace server {

std::string peerAddressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

bool isLoopbackPeer(std::string_view ip) {
    return ip == "127.0.0.1" || ip == "::1";
}

} // namespace server
