#pragma once

#include <asio/ip/address.hpp>
#include <string>
#include <string_view>

namespace server {

// The address text used in log lines: IPv4 peers of the dual-stack listener appear as plain
// IPv4 ("127.0.0.1", not "::ffff:127.0.0.1").
std::string peerAddressText(const asio::ip::address& address);

// Only a peer on this machine may stop the daemon.
bool isLoopbackPeer(std::string_view ip);

} // namespace server
