/*
 * Turns the configuration file into the port to listen on. It falls back to the default at the
 * first step that fails: no home directory, no file, a file that cannot be read or parsed, or a
 * port out of range.
 */
#include "server/server/Config.h"

#include "contract/ConfigFile.h"
#include "contract/DaemonFiles.h"
#include "contract/LogLines.h"
#include "contract/ServerConfig.h"
#include "server/logging/Logger.h"

#include <optional>
#include <string>

namespace server {

int loadPort(logging::Logger& logger, const logging::Environment& environment) {
    if (environment.home.empty())
        return contract::kDefaultPort;
    auto file = contract::readConfigFile(contract::configFilePath(environment.home));
    if (file.status == contract::ConfigFile::Status::missing)
        return contract::kDefaultPort;
    std::optional<contract::ServerConfig> config;
    if (file.status == contract::ConfigFile::Status::read)
        config = contract::ServerConfig::parse(file.text);
    // Empty both when reading failed and when the text did not parse, so the two cases share one
    // log line.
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
