#include "server/server/Config.h"

#include "server/logging/Logger.h"
#include "server/server/ServerConfig.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace server {

namespace {

// The whole file, or nothing when it cannot be read (missing, unreadable, a directory).
std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

} // namespace

int loadPort(logging::Logger& logger, const logging::Environment& environment) {
    if (environment.home.empty())
        return kDefaultPort;
    auto text = readFile(ServerConfig::Path(environment.home));
    if (!text)
        return kDefaultPort;
    auto config = ServerConfig::Parse(*text);
    if (!config) {
        logger.Log("⚠️ Invalid config file, using default port %d", kDefaultPort);
        return kDefaultPort;
    }
    if (config->Port < 1 || config->Port > 65535)
        return kDefaultPort;
    logger.Log("📋 Loaded port %d from config", config->Port);
    return static_cast<int>(config->Port);
}

} // namespace server
