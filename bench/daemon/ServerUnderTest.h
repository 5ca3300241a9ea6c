#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace halvane::bench {

// A server of the benchmark's in a process of its own, on a free port, pinned to the given CPUs
// so its figures stand for a small machine: the recorder build of the daemon (in a temporary
// HOME, stopped with the stop message) or the epoll floor (stopped with SIGTERM).
class ServerUnderTest {
public:
    enum class Kind { daemon, floor };

    // `program` is the daemon or the floor to run; the floor is given `floorArguments` after its port.
    ServerUnderTest(Kind kind, const std::string& program, const std::vector<int>& cpus,
                    const std::vector<std::string>& floorArguments = {});
    ~ServerUnderTest();
    ServerUnderTest(const ServerUnderTest&) = delete;
    ServerUnderTest& operator=(const ServerUnderTest&) = delete;

    int port() const { return _port; }
    pid_t pid() const { return _pid; }
    // The server's HOME, a temporary folder of its own.
    const std::string& home() const { return _home; }

    // User plus system CPU time in seconds.
    double cpuSeconds() const;

private:
    bool answers() const;

    Kind _kind;
    std::string _home;
    int _port = 0;
    pid_t _pid = -1;
};

} // namespace halvane::bench
