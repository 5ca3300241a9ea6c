#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which peers may have this computer shut down, restarted or put to sleep. Addresses are compared
// in one normal form: IPv4 in dotted decimal, IPv6 compressed in lower case, an IPv4-mapped IPv6
// address ("::ffff:192.168.1.23") as its IPv4 address, and without a zone ("fe80::1%eth0" is
// fe80::1).
//
//   normalisedAddress(text)  the normal form of an IP address text; nothing for any other text
//   isLoopbackAddress(text)  127.0.0.1 and ::1, the addresses that may always act
//   AllowedPeers             everyone (the default), or only the listed addresses and loopback
namespace contract {

std::optional<std::string> normalisedAddress(std::string_view text);
bool isLoopbackAddress(std::string_view address);

class AllowedPeers {
public:
    // Everyone.
    AllowedPeers() = default;
    // Only `addresses` (in normal form; others never match) and loopback.
    static AllowedPeers only(std::vector<std::string> addresses);

    bool restricts() const { return _restricts; }
    // Sorted, each once.
    const std::vector<std::string>& addresses() const { return _addresses; }
    // Whether the peer of address text `peer` may send power commands. A text that is not an
    // address is refused when the list restricts.
    bool allows(std::string_view peer) const;

    bool operator==(const AllowedPeers&) const = default;

private:
    bool _restricts = false;
    std::vector<std::string> _addresses;
};

} // namespace contract
