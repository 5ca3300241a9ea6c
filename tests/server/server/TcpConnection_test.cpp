#include "contract/Protocol.h"
#include "server/server/Heartbeat.h"
#include "server/server/TcpConnection.h"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A TcpConnection on the daemon's side of a loopback connection, and the phone's plain socket.
class TcpConnectionTest : public testing::Test {
protected:
    TcpConnectionTest() {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        phone.connect(acceptor.local_endpoint());
        conn = std::make_shared<server::TcpConnection>(acceptor.accept(asio::make_strand(io)));
    }

    // Runs a coroutine on the connection's strand until it is done.
    template <typename T> T run(asio::awaitable<T> task) {
        auto future = asio::co_spawn(conn->executor(), std::move(task), asio::use_future);
        io.restart();
        io.run();
        return future.get();
    }

    asio::io_context io;
    tcp::socket phone{io};
    std::shared_ptr<server::TcpConnection> conn;
};

struct Lines {
    int replies = 0;
    int heartbeats = 0;
};

// Counts what the phone received, line by line; any other line is a message split by another.
Lines countLines(const std::string& received, const std::string& reply) {
    Lines lines;
    for (std::size_t start = 0; start < received.size();) {
        const std::size_t end = received.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the stream ends inside a line";
            break;
        }
        const std::string line = received.substr(start, end + 1 - start);
        if (line == contract::kHeartbeat)
            ++lines.heartbeats;
        else if (line == reply)
            ++lines.replies;
        else {
            ADD_FAILURE() << "a message was split by another: " << line.substr(0, 80);
            break;
        }
        start = end + 1;
    }
    return lines;
}

TEST_F(TcpConnectionTest, OneReadDeliversAtMostOneBuffer) {
    asio::write(phone, asio::buffer(std::string(1500, 'x')));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(run(conn->read()).bytes.size(), server::kReadBufferSize);
    EXPECT_EQ(run(conn->read()).bytes.size(), 1500 - server::kReadBufferSize);
}

TEST_F(TcpConnectionTest, ReadFailsOnceTheDeadlineHasPassed) {
    // The deadline counts from when it is set, so the clock starts before that.
    const auto started = std::chrono::steady_clock::now();
    conn->setReadDeadline(100ms);
    auto read = run(conn->read());
    EXPECT_EQ(read.error, asio::error::operation_aborted);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
}

TEST_F(TcpConnectionTest, ClearedDeadlineNoLongerCutsTheReadShort) {
    conn->setReadDeadline(50ms);
    conn->clearReadDeadline();
    std::thread late([&] {
        std::this_thread::sleep_for(200ms);
        asio::write(phone, asio::buffer(std::string_view("ZELK:1:status")));
    });
    auto read = run(conn->read());
    late.join();
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.bytes, "ZELK:1:status");
}

TEST_F(TcpConnectionTest, AWaitDeliversTheNextMessageAndThenTheEnd) {
    std::vector<server::ReadResult> delivered;
    auto record = [&](server::ReadResult read) {
        delivered.push_back(std::move(read));
    };
    conn->waitForMessage(record);
    asio::write(phone, asio::buffer(std::string_view("ZELK:1:sleep")));
    io.restart();
    const auto limit = std::chrono::steady_clock::now() + 30s; // against a hang only
    while (delivered.empty() && std::chrono::steady_clock::now() < limit)
        io.run_one_for(100ms);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(delivered[0].error);
    EXPECT_EQ(delivered[0].bytes, "ZELK:1:sleep");

    conn->waitForMessage(record);
    phone.close();
    io.restart();
    io.run();
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_TRUE(delivered[1].error);
}

TEST_F(TcpConnectionTest, ClosingEndsAWaitWithAnError) {
    std::optional<server::ReadResult> delivered;
    conn->waitForMessage([&](server::ReadResult read) { delivered = std::move(read); });
    conn->close();
    io.restart();
    io.run();
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(delivered->error);
}

// Replies and heartbeats written while the phone does not read: once it reads again, every
// message arrives whole and none is lost.
TEST_F(TcpConnectionTest, MessagesNeverMixWhenTheSocketBacksUp) {
    // Far more than the socket buffers hold, each reply too long to go out in one piece.
    constexpr int kReplies = 40;
    const std::string reply = "ZELK:" + std::string(100'000, 'r') + "\n";
    int heartbeatsDone = 0;
    int repliesDone = 0;

    asio::co_spawn(
        conn->executor(),
        [&]() -> asio::awaitable<void> {
            for (int i = 0; i < kReplies; ++i) {
                // A heartbeat between two replies, as the heartbeat task would start it.
                asio::post(conn->executor(), [&] {
                    conn->send(contract::kHeartbeat, [&](std::error_code error) {
                        EXPECT_FALSE(error);
                        ++heartbeatsDone;
                    });
                });
                EXPECT_FALSE(co_await conn->write(reply));
                ++repliesDone;
            }
        },
        asio::detached);
    std::thread daemon([&] { io.run(); });

    std::this_thread::sleep_for(300ms); // let the socket fill up
    std::string received;
    std::size_t expected = kReplies * (reply.size() + contract::kHeartbeat.size());
    char chunk[8192];
    while (received.size() < expected) {
        std::error_code error;
        std::size_t n = phone.read_some(asio::buffer(chunk), error);
        ASSERT_FALSE(error) << error.message();
        received.append(chunk, n);
    }
    daemon.join();

    EXPECT_EQ(repliesDone, kReplies);
    EXPECT_EQ(heartbeatsDone, kReplies);
    const Lines lines = countLines(received, reply);
    EXPECT_EQ(lines.replies, kReplies);
    EXPECT_EQ(lines.heartbeats, kReplies);
}

// The heartbeat pass writes from its own threads: with nothing else under way, at once, with no
// handler run on the connection's executor.
TEST_F(TcpConnectionTest, AnIdleConnectionTakesAWriteFromAnotherThreadAtOnce) {
    std::optional<std::error_code> outcome;
    std::thread([&] { outcome = conn->trySendNow(contract::kHeartbeat); }).join();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
    std::string received(contract::kHeartbeat.size(), '\0');
    asio::read(phone, asio::buffer(received));
    EXPECT_EQ(received, contract::kHeartbeat);
}

TEST_F(TcpConnectionTest, AClosedConnectionRefusesAWriteFromAnotherThread) {
    conn->close();
    io.run();
    std::optional<std::error_code> outcome;
    std::thread([&] { outcome = conn->trySendNow(contract::kHeartbeat); }).join();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome);
}

// Heartbeats written from another thread while long replies back up on the executor: each goes
// out whole between two replies, or waits its turn on the executor; none splits a reply.
TEST_F(TcpConnectionTest, WritesFromAnotherThreadNeverSplitAReply) {
    constexpr int kReplies = 40;
    const std::string reply = "ZELK:" + std::string(100'000, 'r') + "\n";
    std::atomic<bool> repliesDone{false};
    std::atomic<int> heartbeatsStarted{0};
    std::atomic<int> heartbeatsQueued{0};
    std::atomic<int> heartbeatsWritten{0};
    std::atomic<bool> heartbeatsDone{false};

    asio::co_spawn(
        conn->executor(),
        [&]() -> asio::awaitable<void> {
            for (int i = 0; i < kReplies; ++i)
                EXPECT_FALSE(co_await conn->write(reply));
            repliesDone = true;
        },
        asio::detached);
    auto work = asio::make_work_guard(io); // for the heartbeats posted meanwhile
    std::thread daemon([&] { io.run(); });
    std::thread heartbeat([&] {
        while (!repliesDone) {
            ++heartbeatsStarted;
            if (auto outcome = conn->trySendNow(contract::kHeartbeat)) {
                EXPECT_FALSE(*outcome);
                ++heartbeatsWritten;
            } else {
                ++heartbeatsQueued;
                asio::post(conn->executor(), [&] {
                    conn->send(contract::kHeartbeat, [&](std::error_code error) {
                        EXPECT_FALSE(error);
                        ++heartbeatsWritten;
                    });
                });
            }
            std::this_thread::sleep_for(1ms);
        }
        heartbeatsDone = true;
    });

    std::this_thread::sleep_for(300ms); // let the socket fill up
    phone.non_blocking(true);
    std::string received;
    char chunk[8192];
    const auto limit = std::chrono::steady_clock::now() + 60s; // against a hang only
    for (;;) {
        std::error_code error;
        std::size_t n = phone.read_some(asio::buffer(chunk), error);
        if (error == asio::error::would_block) {
            const std::size_t expected =
                kReplies * reply.size() + heartbeatsStarted * contract::kHeartbeat.size();
            const bool all = heartbeatsDone && heartbeatsWritten == heartbeatsStarted;
            if ((all && received.size() == expected) || std::chrono::steady_clock::now() > limit)
                break;
            std::this_thread::sleep_for(1ms);
            continue;
        }
        if (error) {
            ADD_FAILURE() << error.message();
            phone.close(); // the replies fail and end
            break;
        }
        received.append(chunk, n);
    }
    heartbeat.join();
    work.reset();
    daemon.join();

    const Lines lines = countLines(received, reply);
    EXPECT_EQ(lines.replies, kReplies);
    EXPECT_EQ(lines.heartbeats, heartbeatsStarted.load());
    EXPECT_GT(heartbeatsQueued.load(), 0) << "the replies kept the socket busy";
}

} // namespace
