#pragma once

#include "server/logging/Environment.h"

namespace logging {
class Logger;
}

namespace server {

// The port to listen on: from the configuration file when it holds a port from 1 to 65535,
// otherwise 8081. Logs which of the two it took, except when the file is missing or the port is
// out of range.
int loadPort(logging::Logger& logger,
             const logging::Environment& environment = logging::Environment::fromProcess());

} // namespace server
