#pragma once

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace halvane::test {

// The text of /proc/<pid>/stat, or nothing when the process is gone (reading a vanished
// process's file fails with ESRCH, which a stream would report by throwing).
inline std::string statOf(const std::filesystem::path& process) {
    std::string content;
    const int fd = ::open((process / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return content;
}

// Children of parent in the given states ("Z": zombies; "": any).
inline int childrenOf(pid_t parent, std::string_view states = "Z") {
    int children = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->path().filename().string()[0])))
            continue;
        const std::string content = statOf(entry->path());
        const auto close = content.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos &&
            std::sscanf(content.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            (states.empty() || states.find(state) != std::string_view::npos))
            ++children;
    }
    return children;
}

} // namespace halvane::test
