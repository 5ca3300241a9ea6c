// Bad input and heavy use: the daemon keeps serving everyone else and loses no log line.
#include "contract/PeerText.h"
#include "tests/e2e/daemon_harness.h"

#include <cstdio>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>

using namespace halvane::e2e;
using testing::Contains;
using testing::ElementsAre;

namespace {

class DaemonRobustnessTest : public testing::Test {
protected:
    void SetUp() override {
        raiseDescriptorLimit();
        daemon.start();
    }

    // A subscribed phone that watches the daemon's heartbeat during the test.
    Client bystander() {
        Client phone(daemon.port(), "127.0.0.1", "127.0.0.9");
        phone.send("ZELK:2.2.0:subscribe");
        EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
        return phone;
    }

    void expectServing(Client& phone) {
        int before = phone.heartbeats();
        EXPECT_TRUE(phone.waitForHeartbeats(before + 2)) << "heartbeats go on";
        phone.send("ZELK:2.2.0:sleep");
        EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
        EXPECT_TRUE(daemon.waitForLogLine("[SLEEP] SLEEP requested by 127.0.0.9"));
        Client probe(daemon.port());
        probe.send("ZELK:2.2.0:status");
        EXPECT_EQ(probe.readUntilClosed(), "ZELK:online\n");
    }

    long count(const std::string& message) const {
        auto log = daemon.log();
        return std::count(log.begin(), log.end(), message);
    }

    DaemonProcess daemon;
};

// Random bytes from many connections at once, each starting with a byte that makes it an
// old-protocol word: every one is answered, and logged once, whole, or counted.
TEST_F(DaemonRobustnessTest, RandomBytesFromManyClientsAreEachAnsweredAndLoggedOnce) {
    Client watcher = bystander();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 40;
    std::vector<std::vector<std::string>> sent(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937 random(1234 + t);
            for (int i = 0; i < kPerThread; ++i) {
                std::string message(1 + random() % 600, '\0');
                for (auto& byte : message)
                    byte = static_cast<char>(random());
                message[0] = '\x01';
                message.back() = '\x02';
                sent[t].push_back(message);
                Client client(daemon.port());
                client.send(message);
                if (client.readUntilClosed() == "error:unknown_command")
                    ++answered;
            }
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(answered, kThreads * kPerThread);
    // Seconds later: the line it logs brings the summary of what the flood's seconds left out.
    expectServing(watcher);
    // Together the clients went over what all peers may make the daemon log in a second: every
    // message is logged once, whole, or counted in a summary.
    long logged = 0;
    for (const auto& messages : sent)
        for (const auto& message : messages) {
            const long times =
                count("[?] Unknown command \"" + contract::peerText(message) + "\" from 127.0.0.1");
            EXPECT_LE(times, 1);
            logged += times;
        }
    long summarised = 0;
    for (const std::string& line : daemon.log()) {
        unsigned leftOut = 0;
        if (std::sscanf(line.c_str(), "[!] %u more log lines left out (over 100 a second from all devices)",
                        &leftOut) == 1)
            summarised += leftOut;
    }
    EXPECT_GT(logged, 0);
    EXPECT_EQ(logged + summarised, kThreads * kPerThread);
}

TEST_F(DaemonRobustnessTest, SubscribedClientSendingGarbageIsIgnoredAndKeptConnected) {
    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
    for (std::string garbage : {std::string("\0\0\0\0", 4), std::string("\xff\xfe\xfd"),
                                std::string("\xc3\x28\xa0\xa1"), std::string(5000, '\x7f')}) {
        phone.send(garbage);
        // One read is one message: the daemon takes the garbage on its own before the status
        // follows, or both arrive as one unknown command and nothing is answered.
        ASSERT_TRUE(phone.waitUntilDaemonRead());
        phone.send("ZELK:2.2.0:status");
        EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
    }
    EXPECT_FALSE(phone.closed());
    EXPECT_THAT(daemon.logSinceStart(), ElementsAre("[+] Device connected: 127.0.0.1 (app v2.2.0)"));
}

// Connections that never speak are closed after five seconds, silently, and give back every
// descriptor; meanwhile everyone else is served.
TEST_F(DaemonRobustnessTest, ThousandsOfSilentConnectionsAreClosedAfterFiveSeconds) {
    Client watcher = bystander();
    int baseline = daemon.descriptorCount();
    constexpr int kSilent = 2000;
    std::vector<Client> silent;
    silent.reserve(kSilent);
    for (int i = 0; i < kSilent; ++i)
        silent.emplace_back(daemon.port(), "127.0.0.1", "127.0.1." + std::to_string(1 + i % 200));
    EXPECT_TRUE(waitFor([&] { return daemon.descriptorCount() >= baseline + kSilent; }))
        << "every connection is accepted: " << daemon.descriptorCount();

    expectServing(watcher);
    for (auto& client : silent)
        EXPECT_EQ(client.readUntilClosed(), "") << "closed without a reply";
    EXPECT_TRUE(waitFor([&] { return daemon.descriptorCount() == baseline; }))
        << daemon.descriptorCount() << " descriptors, " << baseline << " before";
    EXPECT_THAT(daemon.logSinceStart(),
                ElementsAre("[+] Device connected: 127.0.0.9 (app v2.2.0)",
                            "[SLEEP] SLEEP requested by 127.0.0.9", "[STATUS] Check from 127.0.0.1"))
        << "silent connections leave no log line";
}

// A subscribed client that sends and never reads: the daemon's replies back up on its connection
// alone; heartbeats and replies to everyone else go on.
TEST_F(DaemonRobustnessTest, ClientThatStopsReadingHoldsUpNobodyElse) {
    Client watcher = bystander();
    Client stuck(daemon.port(), "127.0.0.1", "127.0.0.5");
    int small = 4096;
    ::setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    stuck.send("ZELK:2.2.0:subscribe");
    ASSERT_TRUE(daemon.waitForLogLine("[+] Device connected: 127.0.0.5 (app v2.2.0)"));

    // Each read of the daemon is one message of up to 1024 bytes, wherever it starts in what was
    // sent. Blank padding makes nearly every read a status command, answered without a log line;
    // 1000 bytes per message move the start of each full read on, so a read that starts inside a
    // prefix and goes unanswered is never followed by another.
    // The daemon has stopped reading once nothing more goes for two seconds. How much goes before
    // that is the kernel's choice, not the daemon's: how it sizes and fills the daemon's send
    // buffer for a closed window took some 5 MB on a quiet machine and past 64 MB on a loaded one.
    // Either way, everyone else must be served meanwhile.
    std::string message = "ZELK:2.2.0:status:" + std::string(1000 - 18, ' ');
    ::fcntl(stuck.fd(), F_SETFL, ::fcntl(stuck.fd(), F_GETFL) | O_NONBLOCK);
    constexpr std::size_t kBound = 64u << 20;
    auto lastProgress = Clock::now();
    std::size_t sentBytes = 0;
    while (sentBytes < kBound && Clock::now() - lastProgress < 2s) {
        ssize_t n = ::send(stuck.fd(), message.data(), message.size(), MSG_NOSIGNAL);
        if (n > 0) {
            sentBytes += static_cast<std::size_t>(n);
            lastProgress = Clock::now();
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    EXPECT_GT(sentBytes, 100'000u);

    expectServing(watcher);
    stuck.reset();
    EXPECT_TRUE(daemon.waitForLogLine("[-] Device disconnected: 127.0.0.5"));
    expectServing(watcher);
    EXPECT_EQ(count("[-] Device disconnected: 127.0.0.5"), 1);
    EXPECT_EQ(count("[-] Device disconnected: 127.0.0.9"), 0);
}

// Out of descriptors the daemon cannot accept; it says so without filling the log, and serves
// again once the silent connections have been closed.
TEST_F(DaemonRobustnessTest, RunningOutOfDescriptorsNeitherFloodsTheLogNorStopsTheDaemon) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' memory checks need spare descriptors of their own";
#endif
    rlimit tight{40, 40};
    ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    const auto acceptErrors = [&] {
        auto log = daemon.logSinceStart();
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.starts_with("⚠️ Accept error: ");
        });
    };
    auto shortSince = Clock::now();
    std::vector<Client> silent;
    for (int i = 0; i < 60; ++i)
        silent.emplace_back(daemon.port());
    ASSERT_TRUE(waitFor([&] { return acceptErrors() >= 1; }));
    std::this_thread::sleep_for(1s);
    // A tenth of a second's pause after each: however slow the machine, no more than that.
    const long errors = acceptErrors();
    const auto tenths = (Clock::now() - shortSince) / 100ms;
    EXPECT_LE(errors, tenths + 1) << "accept errors are logged without pause";

    for (auto& client : silent)
        client.readUntilClosed();
    silent.clear();
    Client probe(daemon.port());
    probe.send("ZELK:2.2.0:status");
    EXPECT_EQ(probe.readUntilClosed(), "ZELK:online\n");
    EXPECT_THAT(daemon.log(), Contains("[STATUS] Check from 127.0.0.1"));
}

} // namespace
