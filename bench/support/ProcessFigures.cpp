/*
 * Reads counters of a running process from the text files under /proc. forEachThread lists the
 * process's threads and hands each one's directory to a callback, through which WakeUps::of and
 * threadTimes gather their figures; residentKiB and threadCount read the status file of the
 * process itself. Counts of wake-ups over a period need two WakeUps snapshots, the later one asked
 * about the earlier.
 */
#include "bench/support/ProcessFigures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace halvane::bench {

namespace {

std::string read(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A file that cannot be opened reads as empty text, so it gives -1 just as a missing field does.
// The colon in the match keeps a longer field name from passing. atoll skips the blanks and stops
// at the unit: "VmRSS:   5120 kB" gives 5120.
long long statusField(const std::string& path, const std::string& name) {
    std::istringstream status(read(path));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":"))
            return std::atoll(line.c_str() + name.size() + 1);
    return -1;
}

// With the error code, opening the directory of a process that is gone gives an empty range and no
// exception.
template <typename Each> void forEachThread(pid_t pid, Each each) {
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        each(task.path().string());
}

} // namespace

WakeUps WakeUps::of(pid_t pid) {
    WakeUps wakeUps;
    forEachThread(pid, [&](const std::string& task) {
        const long long count = statusField(task + "/status", "voluntary_ctxt_switches");
        // A thread may end between the listing and the read; its -1 must not be stored as a count.
        // The key is the last path part: 815 for "/proc/812/task/815".
        if (count >= 0)
            wakeUps.byThread[static_cast<pid_t>(std::atol(task.substr(task.rfind('/') + 1).c_str()))] = count;
    });
    return wakeUps;
}

// From {10: 5, 11: 7} to {10: 9, 12: 3} the total is 4 + 3 = 7: thread 12 counts from zero, and
// thread 11 adds nothing but is reported by endedSince.
long long WakeUps::since(const WakeUps& earlier) const {
    long long total = 0;
    for (const auto& [thread, count] : byThread) {
        const auto before = earlier.byThread.find(thread);
        total += count - (before == earlier.byThread.end() ? 0 : before->second);
    }
    return total;
}

int WakeUps::endedSince(const WakeUps& earlier) const {
    int ended = 0;
    for (const auto& [thread, count] : earlier.byThread)
        ended += byThread.contains(thread) ? 0 : 1;
    return ended;
}

ThreadTimes threadTimes(pid_t pid) {
    ThreadTimes times;
    forEachThread(pid, [&](const std::string& task) {
        std::istringstream schedstat(read(task + "/schedstat"));
        double running = 0;
        double waiting = 0;
        schedstat >> running >> waiting; // nanoseconds
        // Values that could not be read are still 0 here, so a thread that has just ended adds
        // nothing.
        times.runningMs += running / 1e6;
        times.waitingMs += waiting / 1e6;
    });
    return times;
}

long residentKiB(pid_t pid) {
    return static_cast<long>(statusField("/proc/" + std::to_string(pid) + "/status", "VmRSS"));
}

int threadCount(pid_t pid) {
    return static_cast<int>(statusField("/proc/" + std::to_string(pid) + "/status", "Threads"));
}

} // namespace halvane::bench
