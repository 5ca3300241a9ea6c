#pragma once

#include <asio/ip/address.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// Removes leading and trailing white space: ASCII blanks and the other Unicode white-space
// characters when they are encoded as valid UTF-8. Other bytes, valid UTF-8 or not, stay.
std::string_view trimSpace(std::string_view text);

// Splits at every ":"; empty fields are kept.
std::vector<std::string_view> splitFields(std::string_view message);

// True for a trimmed message that is long enough to carry the "ZELK:" prefix and carries it.
bool hasNewProtocolPrefix(std::string_view message);

// The address text used in log lines: IPv4 peers of the dual-stack listener appear as plain
// IPv4 ("127.0.0.1", not "::ffff:127.0.0.1").
std::string peerAddressText(const asio::ip::address& address);

// Only a peer on this machine may stop the daemon.
bool isLoopbackPeer(std::string_view ip);

} // namespace server
