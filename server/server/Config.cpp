#include "server/server/Config.h"

#include "contract/DaemonFiles.h"
#include "contract/LogLines.h"
#include "contract/ServerConfig.h"
#include "server/logging/Logger.h"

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
        return contract::kDefaultPort;
    auto text = readFile(contract::configFilePath(environment.home));
    if (!text)
        return contract::kDefaultPort;
    auto config = contract::ServerConfig::parse(*text);
    if (!config) {
        logger.logMessage(contract::invalidConfigLine());
        return contract::kDefaultPort;
    }
    if (!contract::isValidPort(config->port))
        return contract::kDefaultPort;
    logger.logMessage(contract::loadedPortLine(config->port));
    return config->listenPort();
}

} // namespace server
