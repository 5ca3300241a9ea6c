// Only allowed peers may act: the recorder build of the daemon with "allowed_peers" in its
// configuration, spoken to from several loopback addresses as from several phones.
#include "server/commands/ProgramTable.h"
#include "tests/e2e/daemon_harness.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

using namespace halvane::e2e;
using testing::Contains;
using testing::ElementsAre;
using namespace std::chrono_literals;

namespace {

// Not in the list that SetUp writes, while kKnown is its one valid address. Both are loopback
// addresses, so a client can use them as its source without a second machine.
constexpr auto kStranger = "127.0.0.2";
constexpr auto kKnown = "127.0.0.3";

// Joins name and arguments with single blanks, the form in which powerCommands() returns what was
// recorded, so the two can be compared as text.
std::string recorded(const commands::Program& program) {
    std::string line = program.name;
    for (const auto& arg : program.args)
        line += " " + arg;
    return line;
}

class DaemonAllowedPeersTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the start, so the daemon finds the list when it first reads its
        // configuration. One entry is good and two are bad, hence the count of 1 in the log.
        daemon.setConfigMembers(R"(, "allowed_peers": ["127.0.0.3", "not an address", 7])");
        daemon.start();
    }

    // Replaces the configuration as the application does: a new file renamed over the old.
    void rewriteConfig(const std::string& members) const {
        // `members` is spliced in behind the port, so it must begin with a comma. An empty string
        // leaves a file with the port alone, that is, without a list.
        const std::string json = "{\"port\": " + std::to_string(daemon.port()) + members + "}";
        daemon.home().write(".halvane/server_config.json.new", json);
        // The rename swaps the file in one step, so the daemon reads either the old or the new
        // text and never a half-written one.
        std::filesystem::rename(daemon.home() / ".halvane/server_config.json.new",
                                daemon.home() / ".halvane/server_config.json");
    }

    // Sends `command` until the daemon has carried out `records` power commands in all: while the
    // last one's program still runs, the daemon starts no second copy and says so instead.
    void actsOnceTheLastHasEnded(Client& phone, const std::string& command, std::size_t records) {
        const auto notStartedAgain = [&] {
            return std::ranges::count_if(daemon.logSinceStart(), [](const std::string& line) {
                return line.find(" is already running ") != std::string::npos;
            });
        };
        for (int attempt = 0; attempt < 50 && daemon.powerCommands().size() < records; ++attempt) {
            // Counted before sending, so that a new "already running" line can be told from those
            // of earlier attempts.
            const auto before = notStartedAgain();
            phone.send(command);
            EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
            // Either outcome ends the wait: the command was recorded, or the daemon said that the
            // last program still runs. In the second case the loop pauses and sends again, up to
            // 50 times.
            waitFor([&] { return daemon.powerCommands().size() >= records || notStartedAgain() > before; });
            if (daemon.powerCommands().size() < records)
                std::this_thread::sleep_for(100ms);
        }
        // Also catches a command that was carried out once too often.
        EXPECT_EQ(daemon.powerCommands().size(), records);
    }

    Client subscribed(const std::string& source) {
        Client phone(daemon.port(), "127.0.0.1", source);
        phone.send("ZELK:2.2.0:subscribe");
        // Reading the reply here means that the caller's next nextReply() belongs to the caller's
        // own command.
        EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
        return phone;
    }

    DaemonProcess daemon;
};

TEST_F(DaemonAllowedPeersTest, TheStartLogsEachBadEntryAndWhatIsAllowed) {
    const std::vector<std::string> log = daemon.log();
    // Gives the position of a line, or the size of the log when it is absent. A skipped-entry line
    // found below `loaded` is therefore known to exist as well as to come first.
    const auto at = [&log](const std::string& line) {
        return std::ranges::find(log, line) - log.begin();
    };
    const auto loaded = at("📋 Loaded allowed peers from config: 1");
    ASSERT_LT(loaded, std::ssize(log));
    EXPECT_LT(at("⚠️ Skipped allowed peer \"not an address\": not an IP address"), loaded);
    EXPECT_LT(at("⚠️ Skipped allowed peer \"7\": not an IP address"), loaded);
    EXPECT_LT(loaded, at("Waiting for connections..."));
}

TEST_F(DaemonAllowedPeersTest, AStrangerIsRefusedAndStaysSubscribedWhileAnAllowedPhoneActs) {
    Client stranger = subscribed(kStranger);
    stranger.send("ZELK:2.2.0:shutdown");
    EXPECT_EQ(stranger.nextReply(), "ZELK:error:unauthorized\n");
    // Taken after the refusal, so one more heartbeat proves that the subscription outlived it.
    const int before = stranger.heartbeats();
    EXPECT_TRUE(stranger.waitForHeartbeats(before + 1)) << "a refused phone still sees the server";
    stranger.send("ZELK:2.2.0:status");
    EXPECT_EQ(stranger.nextReply(), "ZELK:ok\n");

    // The old protocol gets its refusal without prefix or line end, and the closing of the
    // connection marks the end of the reply.
    Client legacy(daemon.port(), "127.0.0.1", kStranger);
    legacy.send("Restart");
    EXPECT_EQ(legacy.readUntilClosed(), "error:unauthorized");

    Client known = subscribed(kKnown);
    known.send("ZELK:2.2.0:sleep");
    EXPECT_EQ(known.nextReply(), "ZELK:ok\n");
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() == 1; }));
    Client local = subscribed("127.0.0.1");
    actsOnceTheLastHasEnded(local, "ZELK:2.2.0:sleep", 2);

    const std::string sleep = recorded(commands::ProgramTable::forThisSystem().sleep);
    // Exactly two records: the refused shutdown and restart must have started nothing.
    EXPECT_THAT(daemon.powerCommands(), ElementsAre(sleep, sleep));
    const std::vector<std::string> log = daemon.logSinceStart();
    EXPECT_THAT(log, Contains("[!] SHUTDOWN refused for 127.0.0.2 (not allowed)"));
    EXPECT_THAT(log, Contains("[!] RESTART refused for 127.0.0.2 (not allowed)"));
    EXPECT_THAT(log, Contains("[SLEEP] SLEEP requested by 127.0.0.3"));
    EXPECT_THAT(log, Contains("[SLEEP] SLEEP requested by 127.0.0.1"));
}

TEST_F(DaemonAllowedPeersTest, ARewrittenListCountsFromTheNextPowerCommand) {
    // Connected before the list changes, so the later "ok" shows that the list is consulted for
    // each power command and not once per connection.
    Client stranger = subscribed(kStranger);
    rewriteConfig(R"(, "allowed_peers": ["127.0.0.2"])");
    stranger.send("ZELK:2.2.0:sleep");
    EXPECT_EQ(stranger.nextReply(), "ZELK:ok\n");
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() == 1; }));
    Client known = subscribed(kKnown);
    known.send("ZELK:2.2.0:sleep");
    EXPECT_EQ(known.nextReply(), "ZELK:error:unauthorized\n");

    // The key gone: everyone may act again, as without a list.
    rewriteConfig("");
    // The second record in all, since the refused command left none. The helper is needed because
    // the stranger's program may still be running.
    actsOnceTheLastHasEnded(known, "ZELK:2.2.0:sleep", 2);
    const std::vector<std::string> log = daemon.logSinceStart();
    EXPECT_THAT(log, Contains("📋 Loaded allowed peers from config: 1"));
    EXPECT_THAT(log, Contains("[!] SLEEP refused for 127.0.0.3 (not allowed)"));
    EXPECT_THAT(log, Contains("📋 No allowed peers in config: every peer may send commands"));
    EXPECT_THAT(log, Contains("[SLEEP] SLEEP requested by 127.0.0.3"));
}

TEST(DaemonWithoutAllowedPeersTest, EveryPeerActsAndNothingIsSaidOfPeers) {
    DaemonProcess daemon;
    daemon.setConfigMembers(R"(, "allowed_peers": [])");
    daemon.start();
    Client stranger(daemon.port(), "127.0.0.1", kStranger);
    stranger.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(stranger.nextReply(), "ZELK:ok\n");
    stranger.send("ZELK:2.2.0:sleep");
    EXPECT_EQ(stranger.nextReply(), "ZELK:ok\n");
    // Waits until the command has been carried out, so the log read next already covers the time
    // in which a line about peers could appear.
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() == 1; }));
    for (const std::string& line : daemon.log())
        EXPECT_EQ(line.find("allowed peer"), std::string::npos) << line;
}

} // namespace
