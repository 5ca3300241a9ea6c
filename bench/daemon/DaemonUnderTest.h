#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace halvane::bench {

// The recorder build of the daemon in a temporary HOME, on a free port, pinned to the given CPUs
// so its figures stand for a small machine. Stopped with the stop message when the object goes.
class DaemonUnderTest {
public:
    explicit DaemonUnderTest(const std::vector<int>& cpus);
    ~DaemonUnderTest();
    DaemonUnderTest(const DaemonUnderTest&) = delete;
    DaemonUnderTest& operator=(const DaemonUnderTest&) = delete;

    int port() const { return _port; }
    pid_t pid() const { return _pid; }

    // Resident memory in KiB (VmRSS).
    long residentKiB() const;
    // User plus system CPU time in seconds.
    double cpuSeconds() const;
    int threads() const;

private:
    std::string _home;
    int _port = 0;
    pid_t _pid = -1;
};

} // namespace halvane::bench
