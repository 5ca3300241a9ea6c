/*
 * Raises a real SIGTERM in the test process and checks that the watcher turns it into a Qt signal
 * from the event loop, and restores the earlier handler when destroyed.
 */
#include "host/TerminationSignalWatcher.h"
#include "tests/support/Async.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <signal.h>

TEST(TerminationSignalWatcher, SigtermArrivesAsOneQtSignalOnTheEventLoop) {
    host::TerminationSignalWatcher watcher;
    QSignalSpy requested(&watcher, &host::TerminationSignalWatcher::terminationRequested);

    ASSERT_EQ(::raise(SIGTERM), 0);
    // The handler has already run, but the signal waits for the event loop.
    EXPECT_EQ(requested.count(), 0);
    EXPECT_TRUE(halvane::test::spinUntil([&] { return requested.count() == 1; }));

    ::raise(SIGTERM);
    ::raise(SIGTERM);
    // Two signals raised back to back may merge into one, so the total is 2 or 3.
    EXPECT_TRUE(halvane::test::spinUntil([&] { return requested.count() >= 2; }));
}

TEST(TerminationSignalWatcher, PutsThePreviousHandlerBack) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        host::TerminationSignalWatcher watcher;
        struct sigaction during {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
