#pragma once

#include "contract/AllowedPeers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contract {

// The daemon's configuration file (configFilePath in DaemonFiles.h):
// {"port": 8081, "allowed_peers": ["192.168.1.23", "fe80::1"]}. The daemon and the application
// read it with this one parser.
//
//   ServerConfig::parse(text)  the file's text (readConfigFile, ConfigFile.h) as a config, or
//                              nothing for an invalid file
//   config.listenPort()        the port when it is from 1 to 65535, else 8081
//   config.peers()             who may send power commands
struct ServerConfig {
    // Deeper nesting of arrays and objects makes a file invalid.
    static constexpr int kMaxDepth = 64;

    std::int64_t port = 0; // 0 when the file has no "port"
    // "allowed_peers" in normal form; none when the file has none (or null).
    std::optional<std::vector<std::string>> allowedPeers;
    // Entries of "allowed_peers" that are not IP addresses, as the file has them (a value that
    // is not a list is one such entry).
    std::vector<std::string> skippedPeers;

    // A JSON object whose "port" member (key matched without regard to case, the last match
    // wins) must be a JSON integer; null leaves it at 0. "allowed_peers" (matched the same way)
    // is a list of address texts; a bad entry is skipped and never makes the file invalid.
    // Other members are ignored.
    static std::optional<ServerConfig> parse(std::string_view text);

    int listenPort() const;
    // Everyone when "allowed_peers" is missing, null or empty. A list (or value) that was given
    // but holds no address at all lets only loopback act: a mistyped list keeps its meaning of
    // "not everyone".
    AllowedPeers peers() const;
};

// "allowed_peers" as a writer puts the person's choice: none when every peer may act; else the
// addresses, or "127.0.0.1" alone for an empty choice (an empty list in the file means everyone).
std::optional<std::vector<std::string>> allowedPeersEntry(bool onlyAllowed,
                                                          std::vector<std::string> addresses);

} // namespace contract
