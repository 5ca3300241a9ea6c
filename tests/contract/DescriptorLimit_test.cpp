/*
 * Checks that raising the soft descriptor limit ends at the hard limit, or at the largest value
 * the system takes. One test lowers the real limit in a forked child, which reports back through
 * its exit status. The other passes in a getter and a setter that work on a local rlimit, so hard
 * limits and caps can be played without touching the process.
 */
#include "contract/DescriptorLimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// In a child process, so the test process keeps its own limit.
TEST(DescriptorLimit, LoweredSoftLimitIsRaisedToTheHardLimit) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_GT(limit.rlim_max, 64u) << "the hard limit leaves nothing to show";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lowered = limit;
        lowered.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            ::_exit(2);
        const unsigned long long answered = contract::raiseDescriptorLimit();
        rlimit now{};
        ::getrlimit(RLIMIT_NOFILE, &now);
        ::_exit(now.rlim_cur == limit.rlim_max && answered == now.rlim_cur ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// macOS answers an unlimited hard limit, but refuses a soft limit above its per-process cap.
TEST(DescriptorLimit, AnUnlimitedHardLimitRaisesTheSoftLimitToTheLargestTheSystemAccepts) {
    struct Case {
        rlim_t hard;
        rlim_t cap; // the largest soft limit the played system takes
        rlim_t expected;
    };
    // The cap decides in the first three cases. In the last the cap of 200000 lies above the hard
    // limit, so the hard limit of 100000 is the answer.
    for (const Case& c : {Case{RLIM_INFINITY, 10240, 10240}, Case{RLIM_INFINITY, 24576, 24576},
                          Case{100000, 4096, 4096}, Case{100000, 200000, 100000}}) {
        rlimit system{256, c.hard};
        int refused = 0;
        const unsigned long long answered = contract::raiseDescriptorLimit(
            [&](rlimit& limit) {
                limit = system;
                return 0;
            },
            [&](const rlimit& limit) {
                // A changed hard limit is refused too, so the raise must hand back rlim_max just
                // as it read it.
                if (limit.rlim_cur > c.cap || limit.rlim_max != c.hard) {
                    ++refused;
                    return -1;
                }
                system = limit;
                return 0;
            });
        EXPECT_EQ(answered, c.expected) << c.cap;
        EXPECT_EQ(system.rlim_cur, c.expected) << c.cap;
        // Stepping down by one from 100000 to 4096 would be refused 95904 times.
        EXPECT_LE(refused, 40) << "a search, not a walk";
    }
}
