#pragma once

#include "server/commands/Program.h"

#include <string>
#include <sys/types.h>

namespace commands {

// True when the real user id of the daemon is 0.
bool isRoot();

// A started program, or why it could not be started.
struct Started {
    pid_t pid = -1;
    std::string error; // empty when pid is set
};

// Starts the program with standard input, output and error on the null device and returns at
// once; the caller reaps the child. A name without a slash is looked up in PATH.
Started run(const Program& program);

} // namespace commands
