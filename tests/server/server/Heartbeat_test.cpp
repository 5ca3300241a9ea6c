/*
 * Checks that heartbeats reach subscribed clients, that a failed one removes its client, and that
 * the ticker runs only while somebody is subscribed. The first tests call sendHeartbeats()
 * directly through pass() and play out immediate, queued, held and failing writes on fake
 * connections. The later ones build a Heartbeat with its own period on the same io_context and
 * follow armed(). Handlers run only when a test drives the context, so a result that goes through
 * the executor is visible only after a poll or run.
 */
#include "server/logging/Logger.h"
#include "server/server/ClientManager.h"
#include "server/server/Heartbeat.h"
#include "tests/server/support/FakeConnection.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/TempDir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using halvane::test::FakeConnection;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class HeartbeatTest : public testing::Test {
protected:
    HeartbeatTest()
        : console(::open("/dev/null", O_WRONLY))
        , logger({dir.path().string(), ""}, console, console) {
        logger.openLogFile();
    }
    ~HeartbeatTest() override { ::close(console); }

    // The registry and the test share the connection, so a test can still look at its writes and
    // its closed flag after the client was removed.
    std::shared_ptr<FakeConnection> subscribe(const std::string& ip) {
        auto conn = std::make_shared<FakeConnection>(io.get_executor());
        clients.add(conn, ip, "2.2.0");
        return conn;
    }

    // One pass, run until nothing is ready. restart() is needed because a context that ran out of
    // work stays stopped and poll() would return at once. poll() does not wait, so a held write
    // cannot block the test.
    void pass() {
        server::sendHeartbeats(clients, logger, io.get_executor());
        io.restart();
        io.poll();
    }

    std::vector<std::string> log() const {
        return halvane::test::logMessages(dir.read(".halvane/Halvane Server.log"));
    }

    halvane::test::TempDir dir;
    int console;
    logging::Logger logger;
    // Declared before clients and so destroyed after it: the registry lets go of its connections
    // while the context of their executor still exists.
    asio::io_context io;
    server::ClientManager clients;
};

TEST_F(HeartbeatTest, EveryClientGetsOneHeartbeatPerPass) {
    auto a = subscribe("10.0.0.1");
    auto b = subscribe("10.0.0.2");
    auto before = clients.getAll();
    pass();
    pass();

    EXPECT_THAT(a->written, ElementsAre("ZELK:heartbeat\n", "ZELK:heartbeat\n"));
    EXPECT_THAT(b->written, ElementsAre("ZELK:heartbeat\n", "ZELK:heartbeat\n"));
    for (const auto& client : clients.getAll())
        EXPECT_GE(client->lastActive.load(), client->connectedAt);
    EXPECT_EQ(clients.getAll().size(), 2u);
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(HeartbeatTest, ASuccessfulHeartbeatMarksTheClientActiveNow) {
    subscribe("10.0.0.1");
    auto failing = subscribe("10.0.0.2");
    failing->failWrites = true;
    // Taken before the pass, because the failing client is removed by it and would be missing from
    // a later getAll().
    auto all = clients.getAll();
    // An hour back, so a time set by the pass cannot be confused with the one set when the client
    // subscribed.
    auto longAgo = server::ConnectedClient::Clock::now() - std::chrono::hours(1);
    for (const auto& client : all)
        client->lastActive = longAgo;

    auto beforePass = server::ConnectedClient::Clock::now();
    pass();
    for (const auto& client : all) {
        if (client->conn == failing)
            EXPECT_EQ(client->lastActive.load(), longAgo) << "a failed write is no sign of life";
        else
            EXPECT_GE(client->lastActive.load(), beforePass);
    }
}

// The second pass proves the removal: a client still registered would fail again and be logged
// twice.
TEST_F(HeartbeatTest, ClientWhoseWriteFailsIsRemovedOnceAndClosed) {
    auto gone = subscribe("10.0.0.1");
    auto staying = subscribe("10.0.0.2");
    gone->failWrites = true;
    pass();
    pass();

    EXPECT_THAT(log(), ElementsAre("[-] Device disconnected: 10.0.0.1"));
    EXPECT_TRUE(gone->closed);
    EXPECT_FALSE(clients.contains(*gone));
    EXPECT_FALSE(staying->closed);
    EXPECT_THAT(staying->written, ElementsAre("ZELK:heartbeat\n", "ZELK:heartbeat\n"));
}

TEST_F(HeartbeatTest, ASocketWithRoomTakesItsHeartbeatInThePassItself) {
    auto direct = subscribe("10.0.0.1");
    // An empty error code stands for a write that succeeded at once. The other connection has no
    // outcome set, so its heartbeat has to wait for the context.
    direct->sendNowOutcome = std::error_code{};
    auto busy = subscribe("10.0.0.2"); // another write under way: through its executor
    auto longAgo = server::ConnectedClient::Clock::now() - std::chrono::hours(1);
    for (const auto& client : clients.getAll())
        client->lastActive = longAgo;

    // Called without pass(), so that the state before any handler has run can be checked.
    server::sendHeartbeats(clients, logger, io.get_executor());
    EXPECT_THAT(direct->written, ElementsAre("ZELK:heartbeat\n"));
    EXPECT_THAT(busy->written, IsEmpty());
    for (const auto& client : clients.getAll()) {
        if (client->conn == direct) {
            EXPECT_GT(client->lastActive.load(), longAgo);
        }
    }

    io.restart();
    io.poll();
    // Still one heartbeat: what was sent directly is not sent again through the executor.
    EXPECT_THAT(direct->written, ElementsAre("ZELK:heartbeat\n"));
    EXPECT_THAT(busy->written, ElementsAre("ZELK:heartbeat\n"));
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(HeartbeatTest, ClientWhoseSocketRefusesItInThePassIsRemovedOnceAndClosed) {
    auto gone = subscribe("10.0.0.1");
    // The refusal comes back during the pass itself, not from a handler, and must end in the same
    // removal, single line and close as a failed queued write.
    gone->sendNowOutcome = std::make_error_code(std::errc::connection_reset);
    auto staying = subscribe("10.0.0.2");
    staying->sendNowOutcome = std::error_code{};
    pass();
    pass();

    EXPECT_THAT(log(), ElementsAre("[-] Device disconnected: 10.0.0.1"));
    EXPECT_TRUE(gone->closed);
    EXPECT_FALSE(clients.contains(*gone));
    EXPECT_THAT(staying->written, ElementsAre("ZELK:heartbeat\n", "ZELK:heartbeat\n"));
}

TEST_F(HeartbeatTest, ClientAlreadyRemovedByItsReadLoopIsNotLoggedAgain) {
    auto conn = subscribe("10.0.0.1");
    // Keeps the write pending, so the client can be removed between the start of its heartbeat and
    // the failure.
    conn->holdWrites = true;
    pass();
    clients.remove(*conn); // its read failed in the meantime
    conn->failWrites = true;
    conn->releaseWrites();
    io.restart();
    io.poll();

    EXPECT_THAT(log(), IsEmpty());
    // The late failure still closes the connection, though only the one who really removes the
    // client may log it.
    EXPECT_TRUE(conn->closed);
}

TEST_F(HeartbeatTest, ClientThatStopsReadingHoldsUpNobodyAndGathersOneHeartbeat) {
    auto stuck = subscribe("10.0.0.1");
    auto reading = subscribe("10.0.0.2");
    stuck->holdWrites = true;
    // Three passes meet one pending write. The stuck client gets a single heartbeat on release,
    // not three, and takes part again in the next pass, which brings it to two.
    for (int tick = 0; tick < 3; ++tick)
        pass();
    EXPECT_EQ(reading->written.size(), 3u);
    EXPECT_THAT(stuck->written, IsEmpty());

    stuck->releaseWrites();
    io.restart();
    io.poll();
    EXPECT_THAT(stuck->written, ElementsAre("ZELK:heartbeat\n"));
    pass();
    EXPECT_EQ(stuck->written.size(), 2u);
}

// Runs the context until `done` holds; the limit only guards against a hang.
template <typename Done> bool runUntil(asio::io_context& io, Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    io.restart();
    // Each step waits at most 100 ms, so the limit is checked even when no handler comes.
    while (!done() && std::chrono::steady_clock::now() < limit)
        io.run_one_for(std::chrono::milliseconds(100));
    return done();
}

// Runs what is ready without waiting for the timer. The tests call it after a change of clients
// and before armed(), so that work the change left on the context is done.
void settle(asio::io_context& io) {
    io.restart();
    io.poll();
}

TEST_F(HeartbeatTest, TheTickerRunsExactlyWhileAClientIsSubscribed) {
    server::Heartbeat heartbeat(io, clients, logger, std::chrono::milliseconds(20));
    heartbeat.start();
    settle(io);
    EXPECT_FALSE(heartbeat.armed()) << "no phone, no wake-ups";

    auto first = subscribe("10.0.0.1");
    settle(io);
    EXPECT_TRUE(heartbeat.armed());
    auto second = subscribe("10.0.0.2");
    clients.remove(*first);
    settle(io);
    EXPECT_TRUE(heartbeat.armed()) << "one client is still there";

    clients.remove(*second);
    settle(io);
    EXPECT_FALSE(heartbeat.armed()) << "stopped with the last client";

    auto third = subscribe("10.0.0.3");
    settle(io);
    EXPECT_TRUE(heartbeat.armed()) << "armed again by the next one";
    // Two heartbeats, not one: the ticker has to go on after it was armed again.
    EXPECT_TRUE(runUntil(io, [&] { return third->written.size() >= 2; }));
}

TEST_F(HeartbeatTest, ClientsPresentAtTheStartArmItAtOnce) {
    // Subscribed before the Heartbeat exists, so start() itself has to notice the client; no later
    // subscription would arm the ticker.
    auto conn = subscribe("10.0.0.1");
    server::Heartbeat heartbeat(io, clients, logger, std::chrono::milliseconds(20));
    heartbeat.start();
    settle(io);
    EXPECT_TRUE(heartbeat.armed());
    EXPECT_TRUE(runUntil(io, [&] { return conn->written.size() >= 3; }));
    EXPECT_THAT(conn->written, testing::Each(std::string("ZELK:heartbeat\n")));
}

TEST_F(HeartbeatTest, NoPassAfterTheLastClientLeft) {
    server::Heartbeat heartbeat(io, clients, logger, std::chrono::milliseconds(20));
    heartbeat.start();
    auto conn = subscribe("10.0.0.1");
    ASSERT_TRUE(runUntil(io, [&] { return !conn->written.empty(); }));
    clients.remove(*conn);
    settle(io);
    // Counted after the removal has settled, since earlier passes may have written any number. The
    // 100 ms that follow would hold about five periods of 20 ms.
    const std::size_t written = conn->written.size();
    io.restart();
    io.run_for(std::chrono::milliseconds(100));
    EXPECT_EQ(conn->written.size(), written);
    EXPECT_FALSE(heartbeat.armed());
}

TEST_F(HeartbeatTest, TheLastClientLostByAFailedHeartbeatStopsTheTicker) {
    server::Heartbeat heartbeat(io, clients, logger, std::chrono::milliseconds(20));
    heartbeat.start();
    auto conn = subscribe("10.0.0.1");
    conn->failWrites = true;
    // Both conditions are needed: the ticker is also unarmed before the subscription takes effect,
    // so armed() alone could end the wait too early.
    EXPECT_TRUE(runUntil(io, [&] { return conn->closed && !heartbeat.armed(); }));
    EXPECT_THAT(log(), ElementsAre("[-] Device disconnected: 10.0.0.1"));
}

TEST_F(HeartbeatTest, TheFirstPassWaitsOnePeriodAfterTheFirstSubscriber) {
    // With a period of an hour, a heartbeat seen here could only come from a pass made at once.
    server::Heartbeat heartbeat(io, clients, logger, std::chrono::hours(1));
    heartbeat.start();
    auto conn = subscribe("10.0.0.1");
    settle(io);
    EXPECT_TRUE(heartbeat.armed());
    EXPECT_THAT(conn->written, IsEmpty());
}

} // namespace
