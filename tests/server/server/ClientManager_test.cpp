/*
 * Checks how the ClientManager keeps its set of connected clients: one entry per connection,
 * removal that yields an entry once, use from several threads, and a listener told when the set
 * becomes occupied or empty. The connections are fakes on an io_context that is never run. Clients
 * are told apart by connection object, not by address.
 */
#include "server/server/ClientManager.h"
#include "tests/server/support/FakeConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using halvane::test::FakeConnection;

namespace {

class ClientManagerTest : public testing::Test {
protected:
    std::shared_ptr<FakeConnection> connection() {
        return std::make_shared<FakeConnection>(io.get_executor());
    }

    // Declared before clients, so it is destroyed after it and outlives the connections still held
    // there.
    asio::io_context io;
    server::ClientManager clients;
};

TEST_F(ClientManagerTest, AddingTheSameConnectionAgainReplacesItsEntry) {
    auto conn = connection();
    clients.add(conn, "10.0.0.1", "1.0");
    clients.add(conn, "10.0.0.1", "2.0");
    auto all = clients.getAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->version, "2.0");
}

TEST_F(ClientManagerTest, RemoveReturnsTheClientOnlyOnce) {
    auto conn = connection();
    auto other = connection();
    clients.add(conn, "10.0.0.1", "1.0");
    clients.add(other, "10.0.0.2", "1.0");

    auto removed = clients.remove(*conn);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->ip, "10.0.0.1");
    EXPECT_EQ(clients.remove(*conn), nullptr);
    EXPECT_FALSE(clients.contains(*conn));
    EXPECT_TRUE(clients.contains(*other));
}

TEST_F(ClientManagerTest, ConcurrentUseKeepsEveryEntryConsistent) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 500;
    std::vector<std::vector<std::shared_ptr<FakeConnection>>> connections(kWriters);
    for (auto& own : connections)
        for (int i = 0; i < kPerWriter; ++i)
            own.push_back(connection());

    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            for (const auto& client : clients.getAll())
                EXPECT_TRUE(client->conn != nullptr);
    });
    std::vector<std::thread> writers;
    // Each writer adds and removes only its own connections, so the manager is what the threads
    // contend for.
    for (auto& own : connections)
        writers.emplace_back([&] {
            for (auto& conn : own)
                clients.add(conn, "10.0.0.1", "1");
            for (std::size_t i = 0; i < own.size(); i += 2)
                EXPECT_NE(clients.remove(*own[i]), nullptr);
        });
    for (auto& writer : writers)
        writer.join();
    done = true;
    reader.join();

    // Each writer removes the even indexes, 250 of its 500, which leaves 4 * 250 = 1000 entries.
    EXPECT_EQ(clients.getAll().size(), static_cast<std::size_t>(kWriters * kPerWriter / 2));
}

TEST_F(ClientManagerTest, TellsTheFirstClientArrivingAndTheLastLeaving) {
    std::vector<bool> told;
    clients.setOccupancyListener([&](bool occupied) { told.push_back(occupied); });
    auto a = connection();
    auto b = connection();
    auto unknown = connection();

    clients.add(a, "10.0.0.1", "1.0");
    clients.add(a, "10.0.0.1", "2.0"); // replaced, still one
    clients.add(b, "10.0.0.2", "1.0");
    EXPECT_THAT(told, testing::ElementsAre(true));
    EXPECT_FALSE(clients.empty());

    clients.remove(*a);
    // Removing a connection that was never added must not count as a departure, and b is still
    // there.
    clients.remove(*unknown);
    EXPECT_THAT(told, testing::ElementsAre(true));
    clients.remove(*b);
    // The second removal finds nothing and must not report an empty set again.
    clients.remove(*b);
    EXPECT_THAT(told, testing::ElementsAre(true, false));
    EXPECT_TRUE(clients.empty());

    // The listener stays in place after the set has emptied, so a returning client is reported as
    // a first one again.
    clients.add(b, "10.0.0.2", "1.0");
    EXPECT_THAT(told, testing::ElementsAre(true, false, true));
}

} // namespace
