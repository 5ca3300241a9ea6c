#pragma once

#include <map>
#include <sys/types.h>

namespace halvane::bench {

// Figures of a running process from /proc, over all of its threads.
struct ThreadTimes {
    double runningMs = 0; // on a CPU
    double waitingMs = 0; // ready, waiting for a CPU
};

// Times each thread of the process went to sleep to be woken later (on a timer, a socket, a
// futex): the count of its wake-ups, which the machine's load does not change.
struct WakeUps {
    std::map<pid_t, long long> byThread;

    static WakeUps of(pid_t pid);
    // Wake-ups since `earlier`: of the threads alive now, and of the ones that began since.
    long long since(const WakeUps& earlier) const;
    // Threads of `earlier` that have ended since; their last wake-ups are not counted.
    int endedSince(const WakeUps& earlier) const;
};
ThreadTimes threadTimes(pid_t pid);
// Resident memory (VmRSS) in KiB; -1 when the process is gone.
long residentKiB(pid_t pid);
int threadCount(pid_t pid);

} // namespace halvane::bench
