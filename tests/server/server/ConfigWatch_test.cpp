/*
 * Drives a config watcher by hand over a file in a temporary directory and checks what a change
 * leaves behind: the return value of check(), the log lines and the policy that decides which
 * peers may act. The watcher gets the logger and the policy at construction, and the tests read
 * both back. A test replaces or removes the file, calls check() and then looks at the result.
 * Because newLines() hands out just what is new, the order of calls matters in tests with several
 * steps.
 */
#include "server/logging/Logger.h"
#include "server/server/ConfigWatch.h"
#include "server/server/PeerPolicy.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using halvane::test::logMessages;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

const std::string kConfig = ".halvane/server_config.json";

class ConfigWatchTest : public testing::Test {
protected:
    // The members are built in the order of their declaration, so dir and console exist before the
    // logger that uses them, and logger and peers before watch.
    ConfigWatchTest()
        : console(::open("/dev/null", O_WRONLY))
        , logger({dir.path().string(), ""}, console, console)
        , watch(dir / kConfig, logger, peers) {
        logger.openLogFile();
    }
    ~ConfigWatchTest() override { ::close(console); }

    // As the application does: a new file put in place of the old one.
    void replace(const std::string& content) {
        // The new text is complete under another name before the rename in the same directory, so
        // a reader sees the old file or the whole new one.
        dir.write(kConfig + ".new", content);
        std::filesystem::rename(dir / (kConfig + ".new"), dir / kConfig);
    }

    // The lines logged since the last call.
    std::vector<std::string> newLines() {
        // Reads the whole log each time and skips the first `seen` messages, so the log may only
        // grow during a test.
        auto all = logMessages(dir.read(".halvane/Halvane Server.log"));
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }

    halvane::test::TempDir dir;
    int console;
    logging::Logger logger;
    server::PeerPolicy peers;
    server::ConfigWatch watch;
    std::size_t seen = 0;
};

TEST_F(ConfigWatchTest, AtStartAListIsLoggedWithItsBadEntries) {
    // Two of the four entries are addresses, hence the count 2. The number 7 is reported in quotes
    // like a string, and bad entries do not spoil the good ones.
    replace(R"({"port": 9000, "allowed_peers": ["192.168.1.23", "192.168.1.300", 7, "fe80::1"]})");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), ElementsAre("⚠️ Skipped allowed peer \"192.168.1.300\": not an IP address",
                                        "⚠️ Skipped allowed peer \"7\": not an IP address",
                                        "📋 Loaded allowed peers from config: 2"));
    EXPECT_TRUE(peers.allows("192.168.1.23"));
    EXPECT_TRUE(peers.allows("fe80::1"));
    EXPECT_FALSE(peers.allows("192.168.1.99"));
}

TEST_F(ConfigWatchTest, AtStartNoListLogsNothing) {
    replace(R"({"port": 9000})");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), IsEmpty());
    EXPECT_FALSE(peers.get().restricts());
}

TEST_F(ConfigWatchTest, AtStartAnInvalidOrMissingFileLetsEveryoneActSilently) {
    // The port is a string, which makes the whole file invalid, so its well-formed list is not
    // applied either.
    replace(R"({"port": "9000", "allowed_peers": ["192.168.1.23"]})");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), IsEmpty()); // the port's warning has said it
    EXPECT_FALSE(peers.get().restricts());
}

TEST_F(ConfigWatchTest, FollowsTheFileWhileTheDaemonRuns) {
    // The first check returns true even without a file; the second finds nothing changed and
    // returns false.
    EXPECT_TRUE(watch.check()); // no file yet
    EXPECT_FALSE(watch.check());
    EXPECT_FALSE(peers.get().restricts());

    replace(R"({"port": 8081, "allowed_peers": ["192.168.1.23"]})");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), ElementsAre("📋 Loaded allowed peers from config: 1"));
    EXPECT_FALSE(peers.allows("192.168.1.99"));
    EXPECT_FALSE(watch.check()) << "an unchanged file is not read again";

    // Rewritten with the same list: read, but nothing to say.
    replace(R"({"allowed_peers": ["192.168.1.23"], "port": 8081})");
    // True means that the file was taken up again, not that the list differs.
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), IsEmpty());

    replace(R"({"port": 8081, "allowed_peers": ["192.168.1.23", "192.168.1.99"]})");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), ElementsAre("📋 Loaded allowed peers from config: 2"));
    EXPECT_TRUE(peers.allows("192.168.1.99"));

    // Half-edited by hand: the list in force stays.
    replace(R"({"port": 8081, "allowed_peers": ["192.168.1.23")");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), ElementsAre("⚠️ Invalid config file, allowed peers unchanged"));
    EXPECT_TRUE(peers.allows("192.168.1.99"));

    replace(R"({"port": 8081})");
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), ElementsAre("📋 No allowed peers in config: every peer may send commands"));
    EXPECT_TRUE(peers.allows("10.1.1.1"));

    replace(R"({"allowed_peers": ["10.0.0.2"]})");
    EXPECT_TRUE(watch.check());
    // Removal counts as a change and lifts the restriction, unlike a broken file, which keeps the
    // old list.
    std::filesystem::remove(dir / kConfig);
    EXPECT_TRUE(watch.check());
    EXPECT_THAT(newLines(), ElementsAre("📋 Loaded allowed peers from config: 1",
                                        "📋 No allowed peers in config: every peer may send commands"));
    EXPECT_FALSE(peers.get().restricts());
}

} // namespace
