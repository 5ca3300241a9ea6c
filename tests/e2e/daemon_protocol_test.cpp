// The wire protocol against the recorder build of the daemon, over loopback.
#include "tests/e2e/daemon_harness.h"
#include "tests/server/support/Children.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace halvane::e2e;
using halvane::test::childrenOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// Drives a live daemon through client connections and checks three things for each exchange: the
// reply, the exact log lines and the programs started. A connection's first message is either
// answered and the connection closed, or it subscribes and keeps the connection open for further
// commands and heartbeats. Each test has its own daemon, started before the test body, so its log
// can be compared as a whole. Replies, log lines and program records do not arrive together, so
// tests wait for a closing log line, or call `probe`, before they compare.
class DaemonProtocolTest : public testing::Test {
protected:
    void SetUp() override { daemon.start(); }

    // The daemon names a client by its source address in the log, so tests with several clients
    // give each its own to tell their lines apart.
    Client connect(const std::string& host = "127.0.0.1", const std::string& source = "") {
        return Client(daemon.port(), host, source);
    }

    // A status probe whose log line marks that everything sent before it has been handled.
    void probe() {
        Client sentinel = connect();
        sentinel.send("ZELK:sentinel:status");
        ASSERT_EQ(sentinel.readUntilClosed(), "ZELK:online\n");
    }

    DaemonProcess daemon;
};

// One first message with everything it should cause. `log` leaves out the line that the closing
// probe adds, so an empty list means the message itself logs nothing, and an empty `power` means
// that no program may start.
struct FirstMessageCase {
    std::string name;
    std::string bytes;
    std::string host;
    std::string source;
    std::string reply;
    std::vector<std::string> log;
    std::vector<std::string> power;
};

// GoogleTest prints the parameter with this when a case fails; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FirstMessageCase& c) {
    return out << c.name;
}

class DaemonFirstMessageTest : public DaemonProtocolTest,
                               public testing::WithParamInterface<FirstMessageCase> {};

TEST_P(DaemonFirstMessageTest, AnswersAndClosesTheConnection) {
    const auto& expected = GetParam();
    Client client = connect(expected.host, expected.source);
    client.send(expected.bytes);
    // Reading up to the close compares everything the daemon sent, so a second reply or a stray
    // heartbeat would fail the case too.
    EXPECT_EQ(client.readUntilClosed(), expected.reply);

    // The probe runs before the log is read, and its line goes at the end of the expected list.
    // The Status case therefore expects the same line twice, once for its own message and once for
    // the probe.
    probe();
    auto log = expected.log;
    log.push_back("[STATUS] Check from 127.0.0.1");
    EXPECT_THAT(daemon.logSinceStart(), ElementsAreArray(log));
    // A program starts before the reply goes out; once none runs, each has recorded its line.
    ASSERT_TRUE(waitFor([&] { return childrenOf(daemon.pid(), "") == 0; }));
    EXPECT_EQ(daemon.powerCommands(), expected.power);
}

// The length is given because the text holds zero bytes, and a string built without it would stop
// after the first byte. The literal has 15 written bytes; 16 takes in its terminating zero as
// well, which is why the expected log text ends in "\x00" after "payload".
const std::string kGarbage("\x01\x00\xff\xfe\xc3\x28 \x00payload", 16);

// Messages with the "ZELK:" prefix get prefixed replies ending in a line feed, while bare words
// get bare replies. "ZELK" without its colon therefore counts as an unknown word, not as a bad
// format. In LongerThanOneRead the status command is 17 bytes and the padding 1007, so "Shutdown"
// starts right after the first 1024 bytes and must be neither logged nor run. The lambda makes
// each case's name part of the test name, so names must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Messages, DaemonFirstMessageTest,
    testing::Values(
        FirstMessageCase{"Status",
                         "ZELK:2.2.0:status",
                         "127.0.0.1",
                         "",
                         "ZELK:online\n",
                         {"[STATUS] Check from 127.0.0.1"},
                         {}},
        FirstMessageCase{"StatusOverIpv6",
                         "ZELK:2.2.0:status\r\n",
                         "::1",
                         "",
                         "ZELK:online\n",
                         {"[STATUS] Check from ::1"},
                         {}},
        FirstMessageCase{"StatusFromAnotherLoopbackAddress",
                         "ZELK:2.2.0:status",
                         "127.0.0.1",
                         "127.0.0.7",
                         "ZELK:online\n",
                         {"[STATUS] Check from 127.0.0.7"},
                         {}},
        FirstMessageCase{"ShutdownBeforeSubscribing",
                         "ZELK:2.2.0:shutdown",
                         "127.0.0.1",
                         "",
                         "ZELK:error:must_subscribe_first\n",
                         {},
                         {}},
        FirstMessageCase{"PrefixOnly", "ZELK:", "127.0.0.1", "", "ZELK:error:invalid_format\n", {}, {}},
        FirstMessageCase{"NoCommand", "ZELK:2.2.0\n", "127.0.0.1", "", "ZELK:error:invalid_format\n", {}, {}},
        FirstMessageCase{"FourCharacters",
                         "ZELK",
                         "127.0.0.1",
                         "",
                         "error:unknown_command",
                         {"[?] Unknown command \"ZELK\" from 127.0.0.1"},
                         {}},
        FirstMessageCase{"LegacyStatus", "checkServerStatus", "127.0.0.1", "", "online", {}, {}},
        FirstMessageCase{"LegacyShutdown",
                         "Shutdown",
                         "127.0.0.1",
                         "",
                         "ok",
                         {"[POWER] SHUTDOWN requested by 127.0.0.1 (legacy)"},
                         {"systemctl poweroff"}},
        FirstMessageCase{"LegacyRestart",
                         "Restart\n",
                         "::1",
                         "",
                         "ok",
                         {"[RESTART] RESTART requested by ::1 (legacy)"},
                         {"systemctl reboot"}},
        FirstMessageCase{"LegacySleep",
                         "Sleep",
                         "127.0.0.1",
                         "",
                         "ok",
                         {"[SLEEP] SLEEP requested by 127.0.0.1 (legacy)"},
                         {"systemctl suspend"}},
        FirstMessageCase{"OnlyWhiteSpace", " \r\n", "127.0.0.1", "", "", {}, {}},
        FirstMessageCase{
            "BinaryGarbage",
            kGarbage,
            "127.0.0.1",
            "",
            "error:unknown_command",
            {"[?] Unknown command \"\\x01\\x00\xff\xfe\xc3( \\x00payload\\x00\" from 127.0.0.1"}, // control
                                                                                                  // bytes
                                                                                                  // escaped
            {}},
        FirstMessageCase{"StopFromAnotherAddress",
                         "ZELK:2.2.0:stop_server",
                         "127.0.0.1",
                         "127.0.0.2",
                         "ZELK:error:unauthorized\n",
                         {},
                         {}},
        FirstMessageCase{"LongerThanOneRead",
                         "ZELK:2.2.0:status" + std::string(1007, ' ') + "Shutdown",
                         "127.0.0.1",
                         "",
                         "ZELK:online\n",
                         {"[STATUS] Check from 127.0.0.1"},
                         {}}),
    [](const auto& info) { return info.param.name; });

TEST_F(DaemonProtocolTest, SubscribedClientSendsCommandsBetweenHeartbeats) {
    Client phone = connect("::1");
    phone.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
    // A heartbeat has arrived before the first command, so the replies below have to be told apart
    // from heartbeats on the same connection.
    ASSERT_TRUE(phone.waitForHeartbeats(1));

    struct Step {
        std::string message;
        std::string reply; // empty: ignored without a reply
    };
    // Commands are case-sensitive and a leading space counts, but a trailing line end is dropped
    // and so is a further field, as in "shutdown:extra". Status is answered with "ok" here, not
    // "online", and subscribing again adds no second connect line. In the last step one message
    // holds two lines: the command runs from the second colon to the third, which gives
    // "sleep\nZELK" and so an unknown command.
    const std::vector<Step> steps = {
        {"ZELK:2.2.0:sleep", "ZELK:ok\n"},
        {"ZELK:2.2.0:Shutdown", "ZELK:error:unknown_command\n"},
        {"ZELK:2.2.0:shutdown:extra", "ZELK:ok\n"},
        {"ZELK:2.2.0: shutdown", "ZELK:error:unknown_command\n"},
        {"ZELK:2.2.0:restart\r\n", "ZELK:ok\n"},
        {"ZELK:2.2.0:status", "ZELK:ok\n"},
        {"ZELK:2.2.0:subscribe", "ZELK:ok\n"},
        {"ZELK:2.2.0:stop_server", "ZELK:error:unknown_command\n"},
        {"Shutdown", ""},
        {"ZELK:2.2.0", ""},
        {std::string("\0\xff garbage\x80", 12), ""},
        {"ZELK:2.2.0:sleep\nZELK:2.2.0:status", "ZELK:error:unknown_command\n"},
    };
    for (const auto& step : steps) {
        phone.send(step.message);
        if (step.reply.empty()) {
            phone.send("ZELK:2.2.0:status"); // ignored messages leave nothing before this reply
            EXPECT_EQ(phone.nextReply(), "ZELK:ok\n") << "after an ignored message";
        } else {
            EXPECT_EQ(phone.nextReply(), step.reply) << step.message;
        }
    }
    phone.close();

    // The disconnect line has to be in the log before the probe adds its own, or the fixed order
    // expected below would not hold.
    ASSERT_TRUE(daemon.waitForLogLine("[-] Device disconnected: ::1"));
    probe();
    EXPECT_THAT(daemon.logSinceStart(),
                ElementsAre("[+] Device connected: ::1 (app v2.2.0)", "[SLEEP] SLEEP requested by ::1",
                            "[?] Unknown command \"Shutdown\" from ::1", "[POWER] SHUTDOWN requested by ::1",
                            "[?] Unknown command \" shutdown\" from ::1",
                            "[RESTART] RESTART requested by ::1",
                            "[?] Unknown command \"stop_server\" from ::1",
                            "[?] Unknown command \"sleep\\nZELK\" from ::1", "[-] Device disconnected: ::1",
                            "[STATUS] Check from 127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() >= 3; }));
    // The programs run side by side, so their records may come in any order.
    EXPECT_THAT(daemon.powerCommands(),
                UnorderedElementsAre("systemctl suspend", "systemctl poweroff", "systemctl reboot"));
    // The `stop_server` sent on the subscribed connection was refused as unknown, so the daemon
    // must still be up.
    EXPECT_TRUE(daemon.running());
}

TEST_F(DaemonProtocolTest, IdleSubscriberGetsAHeartbeatEverySecond) {
    Client phone = connect();
    // Taken before the subscription is sent, so all the heartbeats counted fall after it.
    const auto subscribed = Clock::now();
    phone.send("ZELK:2.2.0:subscribe\n");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
    // They keep coming, and never faster than one a second: the beats are on a one-second grid,
    // and the first may be one that was due just before the subscription, so five take at least
    // three seconds however slow the machine.
    ASSERT_TRUE(phone.waitForHeartbeats(5));
    EXPECT_GE(Clock::now() - subscribed, 3s);
    EXPECT_FALSE(phone.closed());
    EXPECT_THAT(daemon.logSinceStart(), ElementsAre("[+] Device connected: 127.0.0.1 (app v2.2.0)"));
}

TEST_F(DaemonProtocolTest, SubscribedMessageLongerThanOneReadIsSplitIntoMessages) {
    Client phone = connect();
    phone.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");

    // The first command is 16 bytes and gets 1008 spaces, so the second starts exactly at the
    // 1024-byte read limit. Each read is handled as a message of its own, hence two replies.
    // Unlike a first status message, the connection stays open, so the rest is not lost.
    std::string first = "ZELK:2.2.0:sleep";
    phone.send(first + std::string(1024 - first.size(), ' ') + "ZELK:2.2.0:restart");
    EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
    EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
    ASSERT_TRUE(daemon.waitForLogLine("[RESTART] RESTART requested by 127.0.0.1"));
    EXPECT_THAT(daemon.logSinceStart(), ElementsAre("[+] Device connected: 127.0.0.1 (app v2.2.0)",
                                                    "[SLEEP] SLEEP requested by 127.0.0.1",
                                                    "[RESTART] RESTART requested by 127.0.0.1"));
}

TEST_F(DaemonProtocolTest, EveryClientLeavesExactlyOneDisconnectLine) {
    Client closing = connect("127.0.0.1", "127.0.0.2");
    Client resetting = connect("127.0.0.1", "127.0.0.3");
    Client staying = connect("127.0.0.1", "127.0.0.4");
    for (Client* phone : {&closing, &resetting, &staying}) {
        phone->send("ZELK:2.2.0:subscribe");
        ASSERT_EQ(phone->nextReply(), "ZELK:ok\n");
    }
    closing.close();
    resetting.reset();
    ASSERT_TRUE(daemon.waitForLogLine("[-] Device disconnected: 127.0.0.2"));
    ASSERT_TRUE(daemon.waitForLogLine("[-] Device disconnected: 127.0.0.3"));

    // Counted after both disconnect lines, so the three further heartbeats come after the other
    // clients are gone. They also give a repeated disconnect line time to show up before the log
    // is read.
    int before = staying.heartbeats();
    EXPECT_TRUE(staying.waitForHeartbeats(before + 3)) << "the remaining client keeps its heartbeat";
    auto log = daemon.logSinceStart();
    EXPECT_EQ(std::count(log.begin(), log.end(), "[-] Device disconnected: 127.0.0.2"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "[-] Device disconnected: 127.0.0.3"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "[-] Device disconnected: 127.0.0.4"), 0);
}

struct StopCase {
    std::string name;
    std::string host;
};

std::ostream& operator<<(std::ostream& out, const StopCase& c) {
    return out << c.name;
}

class DaemonStopTest : public DaemonProtocolTest, public testing::WithParamInterface<StopCase> {};

// As the desktop application sends it: 22 bytes, no line feed, and it does not wait for the answer.
TEST_P(DaemonStopTest, StopMessageFromThisMachineEndsTheDaemon) {
    // Subscribed beforehand so that the stop has to end a connection that is still in use.
    Client subscribed = connect();
    subscribed.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(subscribed.nextReply(), "ZELK:ok\n");
    ASSERT_TRUE(
        daemon.waitForLogLine("[+] Device connected: 127.0.0.1 (app v2.2.0)")); // logged after the reply

    Client app = connect(GetParam().host);
    app.send("ZELK:2.2.0:stop_server");
    EXPECT_EQ(app.readUntilClosed(), "ZELK:ok\n");

    // Waiting for the exit first means the log can gain no more lines when it is compared.
    EXPECT_EQ(daemon.waitForExit(), 0);
    // Only the end of the connection is checked, not the text, because heartbeats may have arrived
    // before it.
    EXPECT_TRUE(subscribed.readUntilClosed().has_value()) << "the subscribed client's connection ends";
    auto log = daemon.logSinceStart();
    // The whole log is compared, so a stopping daemon must write no disconnect line for the client
    // it drops.
    EXPECT_THAT(log, ElementsAre("[+] Device connected: 127.0.0.1 (app v2.2.0)", "Stop requested via TCP",
                                 "Stopping server..."));
}

INSTANTIATE_TEST_SUITE_P(Loopback, DaemonStopTest,
                         testing::Values(StopCase{"Ipv4", "127.0.0.1"}, StopCase{"Ipv6", "::1"}),
                         [](const auto& info) { return info.param.name; });

} // namespace
