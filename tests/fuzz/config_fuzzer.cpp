// Feeds arbitrary text to the one parser of the daemon's configuration file: it must give a
// config or nothing, never crash, whatever the nesting.
#include "contract/ServerConfig.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto config = contract::ServerConfig::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (config) {
        int port = config->listenPort();
        if (port < 1 || port > 65535)
            __builtin_trap();
    }
    return 0;
}
