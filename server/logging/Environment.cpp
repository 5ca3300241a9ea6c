/*
 * Reads the process environment, turning an unset variable into an empty string, since std::string
 * cannot take null.
 */
#include "server/logging/Environment.h"

#include <cstdlib>

namespace logging {

namespace {
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
} // namespace

Environment Environment::fromProcess() {
    return {variable("HOME"), variable("PROGRAMDATA")};
}

} // namespace logging
