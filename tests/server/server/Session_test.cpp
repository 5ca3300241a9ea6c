/*
 * Runs protocol sessions over fake connections and compares replies, log lines, power commands and
 * the stop signal with what the protocol promises. Most tests pass the first message straight to
 * handleFirstMessage(); the connection's queue then supplies what a subscribed peer sends later,
 * and the session ends when the queue does. Two tests start at run() instead, to cover the first
 * read and its time limit. Hooks on the connection and on the power commands let a test look at
 * the registry or the log in the middle of a session.
 */
#include "contract/ServerConfig.h"
#include "server/logging/Logger.h"
#include "server/server/Server.h"
#include "server/server/Session.h"
#include "tests/server/support/FakeConnection.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/RecordingPowerCommands.h"
#include "tests/server/support/RunCoroutine.h"
#include "tests/server/support/TempDir.h"
#include "tests/support/AllowedPeerCases.h"

#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using halvane::test::AllowedPeerCase;
using halvane::test::FakeConnection;
using halvane::test::logMessages;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// The protocol handlers over fake connections, with the real registry, logger and stop signal.
class ProtocolTest : public testing::Test {
protected:
    // The console is a file in the temporary directory, because write errors are reported there
    // and a test reads them back. The server is built last, from the context, logger and power
    // recorder declared before it.
    ProtocolTest()
        : console(::open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644))
        , logger({dir.path().string(), ""}, console, console)
        , server(io, 0, logger, power) {
        logger.openLogFile();
    }
    ~ProtocolTest() override { ::close(console); }

    // Each queued string is one read of the session. After the last one the stream ends, which a
    // subscribed session takes as the peer leaving.
    std::shared_ptr<FakeConnection> connection(std::deque<std::string> incoming = {}) {
        return std::make_shared<FakeConnection>(io.get_executor(), std::move(incoming));
    }

    // Hands bytes to the daemon as the first message of conn, from peer ip.
    void firstMessage(const std::shared_ptr<FakeConnection>& conn, const std::string& bytes,
                      const std::string& ip = "127.0.0.1") {
        // A subscribed session goes on after the coroutine: it keeps itself while it listens.
        auto session = std::make_shared<server::Session>(conn, ip, server.sessionContext());
        // The bytes skip the connection's read, so its queue holds only the messages after the
        // first.
        halvane::test::runCoroutine(io, session->handleFirstMessage(bytes));
    }

    std::vector<std::string> log() const { return logMessages(dir.read(".halvane/Halvane Server.log")); }

    // Starts a waiter on the stop signal and polls once: the waiter finishes only if the signal
    // has been raised. With run() instead, a signal that never comes could keep the test waiting.
    bool stopRaised() {
        bool raised = false;
        asio::co_spawn(io, server.stopRequests().wait(), [&](std::exception_ptr) { raised = true; });
        io.restart();
        io.poll();
        return raised;
    }

    halvane::test::TempDir dir;
    int console;
    asio::io_context io;
    logging::Logger logger;
    halvane::test::RecordingPowerCommands power;
    server::Server server;
};

// One first message from one peer and all it may cause. Replies are compared byte for byte, so a
// missing or an extra line end fails the case. stops comes last and defaults to false, so only the
// accepted stop requests name it.
struct FirstMessageCase {
    std::string name;
    std::string bytes;
    std::string ip;
    std::vector<std::string> replies;
    std::vector<std::string> log;
    std::vector<std::string> power;
    bool stops = false;
};

std::ostream& operator<<(std::ostream& out, const FirstMessageCase& c) {
    return out << c.name;
}

class FirstMessageTest : public ProtocolTest, public testing::WithParamInterface<FirstMessageCase> {};

TEST_P(FirstMessageTest, RepliesLogsActsAndCloses) {
    const auto& expected = GetParam();
    // Were the queued message read, its sleep would turn up in power.calls and its answer in
    // written.
    auto conn = connection({"ZELK:2.2.0:sleep"}); // never read: the first message decides
    firstMessage(conn, expected.bytes, expected.ip);

    EXPECT_EQ(conn->written, expected.replies);
    EXPECT_TRUE(conn->closed);
    EXPECT_EQ(log(), expected.log);
    EXPECT_EQ(power.calls, expected.power);
    EXPECT_EQ(stopRaised(), expected.stops);
    // None of these messages subscribes, so the registry has to be empty afterwards.
    EXPECT_THAT(server.clients().getAll(), IsEmpty());
}

const std::string kLocal = "127.0.0.1";
// The length is given because the second byte is zero; without it the string would end after the
// first byte.
const std::string kGarbage("\x01\0\xff\xfe", 4);

INSTANTIATE_TEST_SUITE_P(
    Messages, FirstMessageTest,
    testing::Values(
        FirstMessageCase{
            "Status", "ZELK:2.2.0:status", kLocal, {"ZELK:online\n"}, {"[STATUS] Check from 127.0.0.1"}, {}},
        FirstMessageCase{"StatusWithLineEnd",
                         "ZELK:2.2.0:status\r\n",
                         "192.168.1.20",
                         {"ZELK:online\n"},
                         {"[STATUS] Check from 192.168.1.20"},
                         {}},
        FirstMessageCase{"ShutdownBeforeSubscribing",
                         "ZELK:2.2.0:shutdown",
                         kLocal,
                         {"ZELK:error:must_subscribe_first\n"},
                         {},
                         {}},
        FirstMessageCase{"UnknownBeforeSubscribing",
                         "ZELK:2.2.0:dance",
                         kLocal,
                         {"ZELK:error:must_subscribe_first\n"},
                         {},
                         {}},
        FirstMessageCase{
            "EmptyCommand", "ZELK:2.2.0:", kLocal, {"ZELK:error:must_subscribe_first\n"}, {}, {}},
        FirstMessageCase{"PrefixOnly", "ZELK:", kLocal, {"ZELK:error:invalid_format\n"}, {}, {}},
        FirstMessageCase{"NoCommand", "ZELK:2.2.0", kLocal, {"ZELK:error:invalid_format\n"}, {}, {}},
        FirstMessageCase{"FourCharacters",
                         "ZELK",
                         kLocal,
                         {"error:unknown_command"},
                         {"[?] Unknown command \"ZELK\" from 127.0.0.1"},
                         {}},
        FirstMessageCase{"LegacyStatus", "checkServerStatus", kLocal, {"online"}, {}, {}},
        FirstMessageCase{"LegacyShutdown",
                         "Shutdown\n",
                         kLocal,
                         {"ok"},
                         {"[POWER] SHUTDOWN requested by 127.0.0.1 (legacy)"},
                         {"shutdown"}},
        FirstMessageCase{"LegacyRestart",
                         "Restart",
                         kLocal,
                         {"ok"},
                         {"[RESTART] RESTART requested by 127.0.0.1 (legacy)"},
                         {"restart"}},
        FirstMessageCase{
            "LegacySleep", " Sleep ", "::1", {"ok"}, {"[SLEEP] SLEEP requested by ::1 (legacy)"}, {"sleep"}},
        FirstMessageCase{"LegacyWordsAreCaseSensitive",
                         "shutdown",
                         kLocal,
                         {"error:unknown_command"},
                         {"[?] Unknown command \"shutdown\" from 127.0.0.1"},
                         {}},
        FirstMessageCase{
            "BinaryGarbage",
            kGarbage,
            kLocal,
            {"error:unknown_command"},
            {"[?] Unknown command \"\\x01\\x00\xff\xfe\" from 127.0.0.1"}, // control bytes escaped
            {}},
        FirstMessageCase{"OnlyWhiteSpace", " \r\n\t", kLocal, {}, {}, {}},
        FirstMessageCase{"StopFromIpv4Loopback",
                         "ZELK:2.2.0:stop_server",
                         kLocal,
                         {"ZELK:ok\n"},
                         {"Stop requested via TCP"},
                         {},
                         true},
        FirstMessageCase{"StopFromIpv6Loopback",
                         "ZELK:9:stop_server",
                         "::1",
                         {"ZELK:ok\n"},
                         {"Stop requested via TCP"},
                         {},
                         true},
        FirstMessageCase{"StopFromAnotherMachine",
                         "ZELK:2.2.0:stop_server",
                         "192.168.1.20",
                         {"ZELK:error:unauthorized\n"},
                         {},
                         {}},
        FirstMessageCase{"StopFromAnotherLoopbackAddress",
                         "ZELK:2.2.0:stop_server",
                         "127.0.0.2",
                         {"ZELK:error:unauthorized\n"},
                         {},
                         {}}),
    [](const auto& info) { return info.param.name; });

// Runs the shared table of peers and lists against the daemon. Each case sets the list, sends one
// message either as a subscriber or as a first message, and compares the reply, the log and the
// recorded power commands.
class AllowedPeersTest : public ProtocolTest, public testing::WithParamInterface<AllowedPeerCase> {
protected:
    // The daemon's list as the application writes it into the configuration file.
    void configure(const AllowedPeerCase& c) {
        std::string json = R"({"port": 8081)";
        // Without an entry the key is left out altogether, which means no restriction; an empty
        // entry would still write the key with an empty list.
        if (auto entry = contract::allowedPeersEntry(c.onlyAllowed, c.allowed)) {
            json += R"(, "allowed_peers": [)";
            for (std::size_t i = 0; i < entry->size(); ++i)
                json += (i ? ", \"" : "\"") + (*entry)[i] + '"';
            json += ']';
        }
        json += '}';
        // The text goes through the parser instead of setting the peers directly, so the case also
        // covers that the written form is understood.
        server.peers().set(contract::ServerConfig::parse(json).value().peers());
    }
};

TEST_P(AllowedPeersTest, PowerCommandsOnlyFromAllowedPeers) {
    const AllowedPeerCase& c = GetParam();
    configure(c);
    std::vector<std::string> replies;
    std::vector<std::string> lines;
    if (c.subscribed) {
        // The second subscribe follows the command under test. Its "ZELK:ok" shows that the
        // session goes on after a refusal.
        auto conn = connection({c.message, "ZELK:2.2.0:subscribe"});
        bool stillSubscribed = false;
        conn->onRead = [&] {
            // The reads begin with one, two and three replies written. The third finds the queue
            // empty, and the client has to be registered still at that moment, since the end of
            // the stream removes it.
            if (conn->written.size() == 3) // after the reply to the command
                stillSubscribed = server.clients().contains(*conn);
        };
        firstMessage(conn, "ZELK:2.2.0:subscribe", c.peer);
        EXPECT_TRUE(stillSubscribed) << "a refusal does not end the subscription";
        replies = {"ZELK:ok\n", c.reply, "ZELK:ok\n"};
        lines = {"[+] Device connected: " + c.peer + " (app v2.2.0)"};
        EXPECT_EQ(conn->written, replies);
    } else {
        auto conn = connection();
        firstMessage(conn, c.message, c.peer);
        EXPECT_EQ(conn->written, std::vector<std::string>{c.reply});
    }
    // An empty logLine means that the case leaves no line of its own, so the expected log must not
    // get an empty entry.
    if (!c.logLine.empty())
        lines.push_back(c.logLine);
    // The fake connection ends after its messages, so a subscribed peer leaves.
    if (c.subscribed || c.message.ends_with(":subscribe"))
        lines.push_back("[-] Device disconnected: " + c.peer);
    EXPECT_EQ(log(), lines);
    EXPECT_EQ(power.calls, c.recorded);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllowedPeersTest, testing::ValuesIn(halvane::test::allowedPeerCases()),
                         [](const auto& info) { return info.param.name; });

// The daemon takes up a list the application rewrote at the next power command, with no timer.
TEST_F(ProtocolTest, AChangedListCountsFromTheNextPowerCommand) {
    // Writes beside the configuration and renames over it, so the daemon cannot read a
    // half-written list.
    const auto replaceConfig = [&](const std::string& json) {
        dir.write("config.new", json);
        std::filesystem::rename(dir / "config.new", dir / "server_config.json");
    };
    replaceConfig(R"({"port": 8081, "allowed_peers": ["10.0.0.3"]})");
    server.watchConfig(dir / "server_config.json");

    auto refused = connection();
    firstMessage(refused, "Shutdown", "10.0.0.2");
    // The same peer sends the same command again, and only the file differs. The log shows the
    // order: the new list is loaded before the second command is judged, so that command already
    // profits from it.
    replaceConfig(R"({"port": 8081, "allowed_peers": ["10.0.0.3", "10.0.0.2"]})");
    auto allowed = connection();
    firstMessage(allowed, "Shutdown", "10.0.0.2");

    EXPECT_THAT(refused->written, ElementsAre("error:unauthorized"));
    EXPECT_THAT(allowed->written, ElementsAre("ok"));
    EXPECT_THAT(log(), ElementsAre("📋 Loaded allowed peers from config: 1",
                                   "[!] SHUTDOWN refused for 10.0.0.2 (not allowed)",
                                   "📋 Loaded allowed peers from config: 2",
                                   "[POWER] SHUTDOWN requested by 10.0.0.2 (legacy)"));
    EXPECT_THAT(power.calls, ElementsAre("shutdown"));
}

TEST_F(ProtocolTest, SubscribedClientCommands) {
    auto conn = connection({
        "ZELK:2.2.0:sleep",
        "ZELK:2.2.0:Shutdown",
        "ZELK:2.2.0:shutdown:extra",
        "ZELK:2.2.0: shutdown",
        "ZELK:2.2.0:restart\r\n",
        "ZELK:2.2.0:status",
        "ZELK:2.2.0:subscribe",
        "ZELK:2.2.0:stop_server",
        "Shutdown",
        "ZELK:2.2.0",
        "ZELK",
        " \n",
        "ZELK:2.2.0:sleep\nZELK:2.2.0:status",
    });
    // A subscribed session keeps to its own rules: status is answered with "ZELK:ok" instead of
    // "ZELK:online", and stop_server is unknown.
    firstMessage(conn, "ZELK:2.2.0:subscribe\n", "192.168.1.20");

    const std::string ok = "ZELK:ok\n";
    const std::string unknown = "ZELK:error:unknown_command\n";
    // Ten replies to fourteen messages: the subscribe and nine of the queued thirteen. The legacy
    // word, "ZELK:2.2.0", "ZELK" and the blank message get no answer and no line. "shutdown:extra"
    // counts as shutdown because only the third field is looked at. By the same rule the last
    // message, two commands in one read, has the command "sleep\nZELK", which is unknown, so
    // neither of the two is carried out.
    EXPECT_THAT(conn->written, ElementsAre(ok, ok, unknown, ok, unknown, ok, ok, ok, unknown, unknown));
    EXPECT_THAT(log(), ElementsAre("[+] Device connected: 192.168.1.20 (app v2.2.0)",
                                   "[SLEEP] SLEEP requested by 192.168.1.20",
                                   "[?] Unknown command \"Shutdown\" from 192.168.1.20",
                                   "[POWER] SHUTDOWN requested by 192.168.1.20",
                                   "[?] Unknown command \" shutdown\" from 192.168.1.20",
                                   "[RESTART] RESTART requested by 192.168.1.20",
                                   "[?] Unknown command \"stop_server\" from 192.168.1.20",
                                   "[?] Unknown command \"sleep\\nZELK\" from 192.168.1.20",
                                   "[-] Device disconnected: 192.168.1.20"));
    EXPECT_THAT(power.calls, ElementsAre("sleep", "shutdown", "restart"));
    EXPECT_FALSE(stopRaised());
    EXPECT_TRUE(conn->closed);
    EXPECT_THAT(server.clients().getAll(), IsEmpty());
}

// A subscribed peer looping on an unknown command once grew the log by megabytes a second.
TEST_F(ProtocolTest, OneConnectionMakesAtMostTenLinesASecondAndASummaryOfTheRest) {
    constexpr int kCommands = 40;
    std::deque<std::string> commands(kCommands, "ZELK:1:" + std::string(1000, 'x'));
    auto conn = connection(commands);
    firstMessage(conn, "ZELK:1:subscribe", "10.0.0.7");

    EXPECT_EQ(conn->written.size(), kCommands + 1u) << "every command is still answered";
    // The command is 1000 characters long, but the log shows only its first 100 and an ellipsis.
    const std::string unknown = "[?] Unknown command \"" + std::string(100, 'x') + "…\" from 10.0.0.7";
    int logged = 0;
    int summarised = 0;
    for (const auto& line : log()) {
        // A line is either one unknown command or a summary whose number stands for the lines left
        // out. sscanf() returns 1 when it has read that number; other lines, such as the connect
        // line, add nothing.
        unsigned count = 0;
        if (line == unknown)
            ++logged;
        else if (std::sscanf(line.c_str(), "[!] %u more log lines from 10.0.0.7 left out (over 10 a second)",
                             &count) == 1)
            summarised += static_cast<int>(count);
    }
    // Each command must be accounted for once: with 9 logged, the summaries have to add up to 31.
    // The split itself is not fixed, since the commands may fall into more than one second.
    EXPECT_EQ(logged + summarised, kCommands);
    EXPECT_LT(logged, kCommands);
    // The disconnect line comes through in spite of the limit, and after the last summary.
    EXPECT_EQ(log().back(), "[-] Device disconnected: 10.0.0.7");
}

// The first message must come within 5 seconds; later reads have no limit.
TEST_F(ProtocolTest, OnlyTheFirstReadHasAFiveSecondLimit) {
    auto conn = connection({"ZELK:1:subscribe", "ZELK:1:status"});
    // Holds the deadline in force at each read, with nullopt for none.
    std::vector<std::optional<std::chrono::steady_clock::duration>> atEachRead;
    conn->onRead = [&] {
        atEachRead.push_back(conn->readDeadline);
    };
    auto session = std::make_shared<server::Session>(conn, "10.0.0.7", server.sessionContext());
    // Goes through run(), because handleFirstMessage() starts after the first read and would not
    // show its limit.
    halvane::test::runCoroutine(io, session->run());

    using std::chrono::seconds;
    // A single entry: the limit is set once and later lifted, not renewed for each read.
    EXPECT_THAT(conn->deadlinesSet, ElementsAre(seconds(5)));
    ASSERT_EQ(atEachRead.size(), 3u); // subscribe, status, end of stream
    EXPECT_EQ(atEachRead[0], seconds(5));
    EXPECT_EQ(atEachRead[1], std::nullopt);
    EXPECT_EQ(atEachRead[2], std::nullopt);
}

TEST_F(ProtocolTest, AFirstReadThatFailsClosesWithoutReplyOrLine) {
    auto conn = connection(); // the stream ends (as after the time limit) before any message
    // A plain local object is enough here: the session never subscribes, so nothing of it outlives
    // the coroutine.
    server::Session session(conn, "10.0.0.7", server.sessionContext());
    halvane::test::runCoroutine(io, session.run());
    EXPECT_TRUE(conn->closed);
    EXPECT_THAT(conn->written, IsEmpty());
    EXPECT_THAT(log(), IsEmpty());
}

TEST_F(ProtocolTest, SubscribeRegistersTheClientUntilItsReadFails) {
    auto conn = connection({"ZELK:2.2.0:status"});
    std::vector<std::shared_ptr<server::ConnectedClient>> registered;
    conn->onRead = [&] {
        // Copied at each read, because the registry is empty again once the session has ended. The
        // shared pointers keep the client's data alive for the checks below.
        registered = server.clients().getAll();
    };
    firstMessage(conn, "ZELK:3.1:subscribe", "::1");

    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0]->conn, conn);
    EXPECT_EQ(registered[0]->ip, "::1");
    // The version comes from the subscribe message and stays: the later status names 2.2.0 and
    // changes nothing.
    EXPECT_EQ(registered[0]->version, "3.1");
    // The status message does not move lastActive either, although it was handled before this
    // check.
    EXPECT_EQ(registered[0]->connectedAt, registered[0]->lastActive.load());
    EXPECT_FALSE(server.clients().contains(*conn));
    EXPECT_EQ(log().back(), "[-] Device disconnected: ::1");
}

// A phone that subscribed and waits costs no coroutine: the session's coroutine has returned,
// and the session lives on in the connection's wait until the phone goes.
TEST_F(ProtocolTest, ASubscribedSessionWaitsWithoutItsCoroutineAndEndsWithItsConnection) {
    auto conn = connection();
    // Leaves the read pending, like a phone that is connected and silent.
    conn->holdReads = true;
    auto session = std::make_shared<server::Session>(conn, "10.0.0.7", server.sessionContext());
    std::weak_ptr<server::Session> alive = session;
    halvane::test::runCoroutine(io, session->handleFirstMessage("ZELK:1:subscribe"));
    // Gives up the test's own reference, so that from here on only the pending wait can keep the
    // session alive.
    session.reset();

    EXPECT_FALSE(alive.expired()) << "kept by its wait";
    EXPECT_TRUE(server.clients().contains(*conn));
    EXPECT_EQ(conn->waits, 1);

    conn->releaseRead(); // the phone goes
    // The context ran out of ready work before, so it has to be restarted for the released read to
    // be handled. run() returns when nothing is left, and by then the session must be gone.
    io.restart();
    io.run();
    EXPECT_TRUE(alive.expired());
    EXPECT_FALSE(server.clients().contains(*conn));
    EXPECT_TRUE(conn->closed);
    EXPECT_EQ(log().back(), "[-] Device disconnected: 10.0.0.7");
}

TEST_F(ProtocolTest, ClientAlreadyRemovedByTheHeartbeatLeavesNoSecondDisconnectLine) {
    auto conn = connection({"ZELK:1:status"});
    conn->onRead = [&] {
        // Stands in for the heartbeat, which removes a client whose write failed while the session
        // is still reading. The session then finds its client gone: it closes the connection but
        // leaves the disconnect line out.
        server.clients().remove(*conn);
    };
    firstMessage(conn, "ZELK:1:subscribe");
    EXPECT_THAT(log(), ElementsAre("[+] Device connected: 127.0.0.1 (app v1)"));
    EXPECT_TRUE(conn->closed);
}

// Accepted commands reply before they log and act; an unknown command logs before it replies.
TEST_F(ProtocolTest, RepliesLogLinesAndActionsComeInOrder) {
    // Each event records how many log lines existed at that moment, which puts replies, lines and
    // actions into one order.
    std::vector<std::string> events;
    auto conn = connection({"ZELK:1:shutdown", "ZELK:1:bogus"});
    conn->onWrite = [&](std::string_view reply) {
        events.push_back("reply " + std::string(reply) + " after " + std::to_string(log().size()) + " lines");
    };
    power.onCall = [&](const std::string& operation) {
        events.push_back(operation + " after " + std::to_string(log().size()) + " lines");
    };
    firstMessage(conn, "ZELK:1:subscribe");

    auto legacy = connection();
    // Both connections write into the same list, so the count goes on from one session to the
    // next.
    legacy->onWrite = conn->onWrite;
    firstMessage(legacy, "Restart");

    EXPECT_THAT(events,
                ElementsAre("reply ZELK:ok\n after 0 lines", "reply ZELK:ok\n after 1 lines",
                            "shutdown after 2 lines", "reply ZELK:error:unknown_command\n after 3 lines",
                            "reply ok after 4 lines", "restart after 5 lines"));
}

TEST_F(ProtocolTest, FailedReplyIsReportedOnTheConsoleAndHandlingGoesOn) {
    auto conn = connection();
    conn->failWrites = true;
    firstMessage(conn, "Shutdown");

    // The text after the prefix is taken from the standard library, because the wording of the
    // error depends on the platform.
    EXPECT_THAT(
        dir.read("console.txt"),
        HasSubstr("⚠️ Write error: " + std::make_error_code(std::errc::broken_pipe).message() + "\n"));
    // The write error is missing here: it goes to the console and not to the log file. The command
    // is carried out although the peer never got its "ok".
    EXPECT_THAT(log(), ElementsAre("[POWER] SHUTDOWN requested by 127.0.0.1 (legacy)"));
    EXPECT_THAT(power.calls, ElementsAre("shutdown"));
    EXPECT_TRUE(conn->closed);
}

TEST_F(ProtocolTest, SecondStopRequestIsAnsweredButChangesNothing) {
    auto first = connection();
    auto second = connection();
    firstMessage(first, "ZELK:2.2.0:stop_server");
    firstMessage(second, "ZELK:2.2.0:stop_server", "::1");

    EXPECT_THAT(second->written, ElementsAre("ZELK:ok\n"));
    // One line for two requests: the second gets its reply, but the stop is logged only when it is
    // first raised.
    EXPECT_THAT(log(), ElementsAre("Stop requested via TCP"));
    EXPECT_TRUE(stopRaised());
}

} // namespace
