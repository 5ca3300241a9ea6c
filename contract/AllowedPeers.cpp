/*
 * Decides whether a peer may act by bringing its address to one spelling and looking that up in a
 * sorted list. normalisedAddress parses the text and prints it again, so different spellings of an
 * address compare equal as strings. allows normalises the peer, but only stores its entries as
 * given, so its caller must normalise them first.
 */
#include "contract/AllowedPeers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace contract {

namespace {

// Longer than any address text with a zone an interface name can give.
constexpr std::size_t kMaxAddressText = 64;

std::string ipv4Text(const void* bytes) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, bytes, text, sizeof text);
    return text;
}

} // namespace

std::optional<std::string> normalisedAddress(std::string_view text) {
    // inet_pton stops at a NUL, so text with one inside would be judged by its beginning alone.
    if (text.empty() || text.size() > kMaxAddressText || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (const auto zone = text.find('%'); zone != std::string_view::npos) {
        // A zone names the interface a link-local address was reached through, not the peer.
        if (zone + 1 == text.size())
            return std::nullopt;
        text = text.substr(0, zone);
    }
    const std::string copy(text); // inet_pton wants the text on its own
    in_addr v4{};
    if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1)
        return ipv4Text(&v4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, copy.c_str(), &v6) != 1)
        return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6))
        return ipv4Text(&v6.s6_addr[12]);
    char out[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out);
}

bool isLoopbackAddress(std::string_view address) {
    return address == "127.0.0.1" || address == "::1";
}

AllowedPeers AllowedPeers::only(std::vector<std::string> addresses) {
    AllowedPeers peers;
    // Set even for an empty list, which then admits loopback alone.
    peers._restricts = true;
    // unique drops only neighbouring duplicates, and the binary search in allows needs this order.
    // It also makes two lists equal whatever order they were given in.
    std::ranges::sort(addresses);
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    peers._addresses = std::move(addresses);
    return peers;
}

bool AllowedPeers::allows(std::string_view peer) const {
    if (!_restricts)
        return true;
    const std::optional<std::string> address = normalisedAddress(peer);
    if (!address)
        return false;
    return isLoopbackAddress(*address) || std::ranges::binary_search(_addresses, *address);
}

} // namespace contract
