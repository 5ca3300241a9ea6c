#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace logging {

// How the logger keeps its file. Tests shrink the size limit and stand in for the superuser.
struct LogFileOptions {
    // Past this size the file moves to "<name>.1" and a new file starts.
    std::uint64_t maxSize = 10 * 1024 * 1024;
    // Whether the daemon runs as the superuser: then a directory or file it creates in a home
    // owned by someone else is handed to that owner.
    bool asRoot = ::geteuid() == 0;
    // Changes the owner of an open file; fchown unless a test records the call instead.
    std::function<int(int fd, uid_t owner, gid_t group)> changeOwner = ::fchown;
    // The clock of the budget for lines that peers cause; a test steps it by hand.
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

} // namespace logging
