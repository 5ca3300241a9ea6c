/*
 * Cleans up, splits and classifies colon-separated text messages and the address text of their
 * peers. Trimming peels one white-space character at a time off each end, and splitting cuts at
 * the colons. Both return views into the caller's buffer, which must outlive the results. The
 * loopback check compares plain text, so it matches the form that peerAddressText() produces.
 */
#include "server/server/Text.h"

#include <array>

namespace server {

namespace {

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// UTF-8 encodings of the non-ASCII white-space characters: U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 19> kUnicodeSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Gives the byte length of one leading white-space character, or 0 for none. The text must not be
// empty, because front() on an empty view is undefined.
std::size_t leadingSpace(std::string_view text) {
    if (isAsciiSpace(text.front()))
        return 1;
    for (auto space : kUnicodeSpaces)
        if (text.starts_with(space))
            return space.size();
    return 0;
}

std::size_t trailingSpace(std::string_view text) {
    if (isAsciiSpace(text.back()))
        return 1;
    for (auto space : kUnicodeSpaces)
        if (text.ends_with(space))
            return space.size();
    return 0;
}

} // namespace

std::string_view trimSpace(std::string_view text) {
    while (!text.empty()) {
        std::size_t n = leadingSpace(text);
        if (n == 0)
            break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        std::size_t n = trailingSpace(text);
        if (n == 0)
            break;
        text.remove_suffix(n);
    }
    return text;
}

std::vector<std::string_view> splitFields(std::string_view message) {
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t colon = message.find(':');
        // Without a colon, substr(0, npos) takes the whole rest, so "a:" gives "a" and "", and an
        // empty message gives one empty field.
        fields.push_back(message.substr(0, colon));
        if (colon == std::string_view::npos)
            return fields;
        message.remove_prefix(colon + 1);
    }
}

bool hasNewProtocolPrefix(std::string_view message) {
    return message.size() > 4 && message.starts_with("ZELK:");
}

std::string peerAddressText(const asio::ip::address& address) {
    // The v4_mapped conversion throws for other IPv6 addresses, so the mapping is tested first.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

bool isLoopbackPeer(std::string_view ip) {
    return ip == "127.0.0.1" || ip == "::1";
}

} // namespace server
