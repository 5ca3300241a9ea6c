#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace contract {

// The daemon's configuration file (configFilePath in DaemonFiles.h): {"port": 8081}. The daemon
// and the application read it with this one parser.
//
//   ServerConfig::parse(text)  the file's text (readConfigFile, ConfigFile.h) as a config, or
//                              nothing for an invalid file
//   config.listenPort()        the port when it is from 1 to 65535, else 8081
struct ServerConfig {
    // Deeper nesting of arrays and objects makes a file invalid.
    static constexpr int kMaxDepth = 64;

    std::int64_t port = 0; // 0 when the file has no "port"

    // A JSON object whose "port" member (key matched without regard to case, the last match
    // wins) must be a JSON integer; null leaves it at 0. Other members are ignored.
    static std::optional<ServerConfig> parse(std::string_view text);

    int listenPort() const;
};

} // namespace contract
