/*
 * Pins down values that the contract code hands out: the paths of the daemon's configuration and
 * log, the text of the stop message and the range of valid ports.
 */
#include "contract/DaemonFiles.h"
#include "contract/Generated.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    std::string name;
    std::string home;
    std::string programData;
    std::string config;
    std::string log;
};

class DaemonFilesTest : public testing::TestWithParam<PathCase> {};

TEST_P(DaemonFilesTest, FollowsTheHomeAndProgramDataRules) {
    const auto& c = GetParam();
    EXPECT_EQ(contract::configFilePath(c.home), c.config);
    EXPECT_EQ(contract::logFilePath(c.home, c.programData), c.log);
}

// Program data takes precedence for the log: with /home/a and /srv/data both given, the log goes
// under /srv/data/Halvane, without the leading dot of the folder in the home.
INSTANTIATE_TEST_SUITE_P(
    Environments, DaemonFilesTest,
    testing::Values(PathCase{"Home", "/home/a", "", "/home/a/.halvane/server_config.json",
                             "/home/a/.halvane/Halvane Server.log"},
                    // the configuration stays in the home; only the log moves
                    PathCase{"ProgramData", "/home/a", "/srv/data", "/home/a/.halvane/server_config.json",
                             "/srv/data/Halvane/Halvane Server.log"},
                    PathCase{"ProgramDataWithoutHome", "", "/srv/data", "",
                             "/srv/data/Halvane/Halvane Server.log"},
                    PathCase{"Neither", "", "", "", ""}),
    [](const auto& info) { return info.param.name; });

// Comparing the whole text is what rules out a trailing line feed. The second check matters
// because an empty version would satisfy the first.
TEST(StopMessageTest, CarriesTheProjectVersionAndNoLineFeed) {
    EXPECT_EQ(contract::stopMessage(), "ZELK:" + std::string(contract::kProjectVersion) + ":stop_server");
    EXPECT_FALSE(contract::kProjectVersion.empty());
}

// Tests both sides of each limit; 65535 is the largest 16-bit value.
TEST(PortRangeTest, AcceptsOneToSixtyFiveThousandFiveHundredThirtyFive) {
    EXPECT_FALSE(contract::isValidPort(0));
    EXPECT_TRUE(contract::isValidPort(1));
    EXPECT_TRUE(contract::isValidPort(65535));
    EXPECT_FALSE(contract::isValidPort(65536));
    EXPECT_FALSE(contract::isValidPort(-1));
}

} // namespace
