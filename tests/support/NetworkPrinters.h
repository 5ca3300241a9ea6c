/*
 * Overloads GoogleTest picks by argument type to describe values in failed assertions, with
 * NetworkInfo's text nesting that of its VpnInfo.
 */
#pragma once

#include "app/models/NetworkInfo.h"

#include <ostream>

// Readable GoogleTest output for the network value types.

inline void PrintTo(const std::optional<QString>& text, std::ostream* os) {
    *os << (text ? '"' + text->toStdString() + '"' : std::string("none"));
}

// With no VPN and all three texts absent this prints VpnInfo(inactive, none, none, none); a text
// that is present appears in quotes.
inline void PrintTo(const VpnInfo& info, std::ostream* os) {
    *os << "VpnInfo(" << (info.isVpnActive() ? "active" : "inactive") << ", ";
    PrintTo(info.interfaceName(), os);
    *os << ", ";
    PrintTo(info.vpnType(), os);
    *os << ", ";
    PrintTo(info.vpnIp(), os);
    *os << ')';
}

inline void PrintTo(const NetworkInfo& info, std::ostream* os) {
    *os << "NetworkInfo(";
    PrintTo(info.ipAddress(), os);
    *os << ", ";
    PrintTo(info.macAddress(), os);
    *os << ", ";
    PrintTo(info.vpnInfo(), os);
    *os << ')';
}
