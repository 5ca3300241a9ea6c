#pragma once

#include "server/commands/Program.h"

#include <optional>
#include <string>

namespace commands {

// True when the real user id of the daemon is 0.
bool isRoot();

// Starts the program with standard input, output and error on the null device and returns at
// once; the child is reaped in the background. A name without a slash is looked up in PATH.
// Returns the error text when the program could not be started.
std::optional<std::string> run(const Program& program);

} // namespace commands
