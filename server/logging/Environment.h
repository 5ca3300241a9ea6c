#pragma once

#include <string>

namespace logging {

// The two environment variables the daemon's files hang off. Tests pass their own values instead of
// changing the process environment.
struct Environment {
    std::string home;        // HOME
    std::string programData; // PROGRAMDATA

    static Environment fromProcess();
};

} // namespace logging
