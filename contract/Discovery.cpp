/*
 * Builds the names, TXT bytes and log lines of the network announcement as plain strings; apart
 * from the host name query in thisComputerName, the results depend on the arguments alone. A
 * computer name goes through serviceInstanceName, and on a name clash the result can go on to
 * alternativeServiceName. Both cut through utf8Prefix, so the name fits kMaxLabelBytes.
 * commandServiceTxt yields entries in the form txtRecordData encodes.
 */
#include "contract/Discovery.h"

#include <climits>
#include <unistd.h>

namespace contract {

namespace {

// The longest prefix of text within limit bytes that does not end inside a UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // text[end] is the first byte left out; while it is a continuation byte, the cut lies inside a
    // character. "abcé" has 5 bytes: with limit 4, end moves from 4 to 3 and "abc" remains.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string serviceInstanceName(std::string_view computerName) {
    constexpr std::string_view product = "Halvane";
    if (computerName.empty())
        return std::string(product);
    std::string name = std::string(product) + " on ";
    // "Halvane on " takes 11 of the 63 bytes, which leaves 52 for the computer's name.
    name += utf8Prefix(computerName, kMaxLabelBytes - name.size());
    return name;
}

std::string alternativeServiceName(std::string_view name, int number) {
    const std::string suffix = " (" + std::to_string(number) + ")";
    // Only the name is cut, so the number survives: " (2)" leaves 59 bytes for it.
    return std::string(utf8Prefix(name, kMaxLabelBytes - suffix.size())) + suffix;
}

std::string computerNameFromHostName(std::string_view hostName) {
    return std::string(hostName.substr(0, hostName.find('.')));
}

std::string thisComputerName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is withheld from the call and stays zero, so the buffer ends in a terminator
    // even if the name was cut.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return computerNameFromHostName(buffer);
}

TxtEntries commandServiceTxt(std::string_view version, std::string_view mode) {
    return {{"version", std::string(version)}, {"mode", std::string(mode)}};
}

std::string txtRecordData(const TxtEntries& entries) {
    std::string data;
    for (const auto& [key, value] : entries) {
        const std::string entry = key + "=" + value;
        // The length must fit the single byte written before the entry; "mode=inapp" is preceded
        // by the byte 10.
        if (entry.size() > 255)
            continue;
        data += static_cast<char>(entry.size());
        data += entry;
    }
    if (data.empty())
        data.assign(1, '\0');
    return data;
}

std::string announcedLine(std::string_view name, std::string_view type, int port) {
    return "📣 Announced on the local network as \"" + std::string(name) + "\" (" + std::string(type) +
           ", port " + std::to_string(port) + ")";
}

std::string notAnnouncedLine(std::string_view reason) {
    return "⚠️ Not announced on the local network: " + std::string(reason);
}

} // namespace contract
