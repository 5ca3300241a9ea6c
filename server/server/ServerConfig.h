#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// The daemon's configuration file {home}/.halvane/server_config.json: {"port": 8081}.
struct ServerConfig {
    std::int64_t Port = 0; // 0 when the file has no "port"

    // Reads the file's text: a JSON object whose "port" member (key matched without regard to
    // case, the last match wins) must be a JSON integer. Other members are ignored. Returns
    // nothing for text that is not such an object.
    static std::optional<ServerConfig> Parse(std::string_view text);

    // Where the daemon looks for the file; empty when there is no home directory.
    static std::string Path(const std::string& home);
};

} // namespace server
