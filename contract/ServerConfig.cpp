/*
 * Reads the configuration text into a ServerConfig and derives from it the port to listen on and
 * the peers who may act. ServerConfig::parse checks the nesting before the JSON parser sees the
 * text, then walks the members; readAllowedPeers sorts the entries into allowedPeers and
 * skippedPeers. peers() needs both lists to tell an empty list from one whose entries were all
 * bad.
 */
#include "contract/ServerConfig.h"

#include "contract/DaemonFiles.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace contract {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The parameters are unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A plain JSON integer that fits a signed 64-bit value; no string, fraction or exponent.
std::optional<std::int64_t> integerValue(const nlohmann::ordered_json& value) {
    // Must come before is_number_integer, which is also true for unsigned numbers; there a value
    // above the signed maximum would be converted without the range check.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

// The deepest nesting of arrays and objects in the text, counted outside strings: a deep
// document would exhaust the stack while the parsed value is copied or destroyed.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside a string do not count, and an escaped quotation mark does not end it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With limit 64, the 64th open bracket passes and the 65th ends the scan.
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// How a skipped entry is named in the log: a text as it stands, anything else as JSON.
std::string entryText(const nlohmann::ordered_json& entry) {
    // The dump stays on one line, and the replace handler substitutes invalid UTF-8 where the
    // default would throw.
    return entry.is_string() ? entry.get<std::string>()
                             : entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void readAllowedPeers(const nlohmann::ordered_json& value, ServerConfig& config) {
    // A later matching key replaces the earlier result completely, skipped entries included.
    config.skippedPeers.clear();
    if (value.is_null()) {
        config.allowedPeers.reset();
        return;
    }
    config.allowedPeers.emplace();
    if (!value.is_array()) {
        config.skippedPeers.push_back(entryText(value));
        return;
    }
    for (const auto& entry : value) {
        std::optional<std::string> address;
        if (entry.is_string())
            address = normalisedAddress(entry.get<std::string>());
        if (address)
            config.allowedPeers->push_back(std::move(*address));
        else
            config.skippedPeers.push_back(entryText(entry));
    }
}

} // namespace

std::optional<ServerConfig> ServerConfig::parse(std::string_view text) {
    if (nestsDeeperThan(text, kMaxDepth))
        return std::nullopt;
    // The false turns exceptions off; a syntax error gives a discarded value instead.
    auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    ServerConfig config;
    // ordered_json keeps the order of the file, so {"port": 1, "Port": 2} gives 2.
    for (const auto& [key, value] : document.items()) {
        if (equalsIgnoringCase(key, "allowed_peers")) {
            readAllowedPeers(value, config);
            continue;
        }
        if (!equalsIgnoringCase(key, "port") || value.is_null())
            continue; // null leaves the field as it was
        auto port = integerValue(value);
        // A port of "8081" in quotes or 80.5 makes the file invalid, whereas 70000 is stored and
        // left to listenPort.
        if (!port)
            return std::nullopt;
        config.port = *port;
    }
    return config;
}

AllowedPeers ServerConfig::peers() const {
    if (!allowedPeers || (allowedPeers->empty() && skippedPeers.empty()))
        return AllowedPeers();
    return AllowedPeers::only(*allowedPeers);
}

int ServerConfig::listenPort() const {
    // The range is checked before the 64-bit value is narrowed to int; a missing port, stored as
    // 0, takes the default.
    return isValidPort(port) ? static_cast<int>(port) : kDefaultPort;
}

std::optional<std::vector<std::string>> allowedPeersEntry(bool onlyAllowed,
                                                          std::vector<std::string> addresses) {
    // Addresses passed along with an open choice are dropped.
    if (!onlyAllowed)
        return std::nullopt;
    if (addresses.empty())
        addresses.emplace_back("127.0.0.1");
    return addresses;
}

} // namespace contract
