/*
 * Checks how the configuration text becomes a port and a list of allowed peers. Each table row is
 * parsed, and both the resulting peers and the entries left out are compared. Later tests cover
 * the log lines about the list, the line between a bad list and an invalid file, and the round
 * trip from the choice written by the application to the peers the parser allows.
 */
#include "contract/LogLines.h"
#include "contract/ServerConfig.h"

#include <gtest/gtest.h>

namespace {

struct PeersCase {
    std::string name;
    std::string file;
    // Kept apart from the addresses because an empty set has two meanings: without a restriction
    // everyone may act, with one only this computer may.
    bool restricts;
    std::vector<std::string> allowed;
    // In file order. An entry that is not a string appears as its compact JSON text, so 42 becomes
    // "42".
    std::vector<std::string> skipped;
    // The default is what listenPort() answers when the file names no port.
    int port = 8081;
};

// Lets a failed case be printed by its name; without it GoogleTest would fall back to dumping the
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PeersCase& c) {
    return out << c.name;
}

class AllowedPeersConfigTest : public testing::TestWithParam<PeersCase> {};

TEST_P(AllowedPeersConfigTest, ReadsTheListAndSkipsBadEntries) {
    const auto config = contract::ServerConfig::parse(GetParam().file);
    ASSERT_TRUE(config) << GetParam().file;
    const contract::AllowedPeers peers = config->peers();
    EXPECT_EQ(peers.restricts(), GetParam().restricts);
    EXPECT_EQ(peers.addresses(), GetParam().allowed);
    EXPECT_EQ(config->skippedPeers, GetParam().skipped);
    EXPECT_EQ(config->listenPort(), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AllowedPeersConfigTest,
    testing::Values(
        PeersCase{"NoList", R"({"port": 9000})", false, {}, {}, 9000},
        PeersCase{"EmptyList", R"({"port": 9000, "allowed_peers": []})", false, {}, {}, 9000},
        PeersCase{"NullList", R"({"allowed_peers": null})", false, {}, {}},
        PeersCase{"TwoAddresses",
                  R"({"port": 8081, "allowed_peers": ["192.168.1.23", "fe80::1"]})",
                  true,
                  {"192.168.1.23", "fe80::1"},
                  {}},
        PeersCase{"NormalisedAndOnce",
                  R"({"allowed_peers": ["FE80::0:1", "::ffff:192.168.1.23", "192.168.1.23"]})",
                  true,
                  {"192.168.1.23", "fe80::1"},
                  {}},
        PeersCase{
            "BadEntriesSkipped",
            R"({"allowed_peers": ["192.168.1.23", "192.168.1.300", "phone.local", 42, null, {"ip": "10.0.0.2"}, ""], "port": 9001})",
            true,
            {"192.168.1.23"},
            {"192.168.1.300", "phone.local", "42", "null", R"({"ip":"10.0.0.2"})", ""},
            9001},
        // Somebody meant to limit the list: only this computer, not everyone.
        PeersCase{"OnlyBadEntries", R"({"allowed_peers": ["192.168.1.300"]})", true, {}, {"192.168.1.300"}},
        PeersCase{"NotAList", R"({"allowed_peers": "192.168.1.23"})", true, {}, {"192.168.1.23"}},
        PeersCase{"KeyInAnyCase", R"({"Allowed_Peers": ["10.0.0.2"]})", true, {"10.0.0.2"}, {}},
        PeersCase{"LastMatchingKeyWins",
                  R"({"allowed_peers": ["10.0.0.2", "bad"], "ALLOWED_PEERS": ["10.0.0.3"]})",
                  true,
                  {"10.0.0.3"},
                  {}},
        PeersCase{"OtherMembersKept",
                  R"({"port": 9000, "allowed_peers": ["10.0.0.2"], "service": {"x": [1]}})",
                  true,
                  {"10.0.0.2"},
                  {},
                  9000}),
    [](const auto& info) { return info.param.name; });

TEST(AllowedPeersConfigLines, SkippedEntriesAreQuotedSafely) {
    EXPECT_EQ(contract::skippedPeerLine("192.168.1.300"),
              "⚠️ Skipped allowed peer \"192.168.1.300\": not an IP address");
    EXPECT_EQ(contract::skippedPeerLine("a\nb"), "⚠️ Skipped allowed peer \"a\\nb\": not an IP address");
    EXPECT_EQ(contract::allowedPeersLine(2), "📋 Loaded allowed peers from config: 2");
}

TEST(AllowedPeersConfigLines, ABadListNeverMakesTheFileInvalid) {
    // A port of the wrong type makes the whole file invalid, however good the list is. A list of
    // the wrong type does not, and the port beside it still counts.
    EXPECT_FALSE(contract::ServerConfig::parse(R"({"port": "9000", "allowed_peers": ["10.0.0.2"]})"));
    const auto config = contract::ServerConfig::parse(R"({"port": 9000, "allowed_peers": {"a": [[[1]]]}})");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->listenPort(), 9000);
    // An object in place of the list still restricts; reading it as no list would open the
    // computer to everyone.
    EXPECT_TRUE(config->peers().restricts());
}

} // namespace

namespace {

// What the application writes means to the daemon what the person chose.
TEST(AllowedPeersEntry, WrittenChoiceReadsBackAsChosen) {
    // No entry at all when the choice is not to restrict, even though addresses are given.
    EXPECT_EQ(contract::allowedPeersEntry(false, {"10.0.0.2"}), std::nullopt);
    EXPECT_EQ(contract::allowedPeersEntry(true, {"10.0.0.2"}), (std::vector<std::string>{"10.0.0.2"}));
    // An empty list would read back as no restriction, as the "EmptyList" case shows, so this
    // choice must be written in another way. The test checks its effect, not the text chosen for
    // it.
    const auto onlyThisComputer = contract::allowedPeersEntry(true, {});
    ASSERT_TRUE(onlyThisComputer);
    std::string json = R"({"allowed_peers": [)";
    for (const std::string& entry : *onlyThisComputer)
        json += '"' + entry + '"';
    json += "]}";
    const auto peers = contract::ServerConfig::parse(json)->peers();
    EXPECT_TRUE(peers.restricts());
    EXPECT_TRUE(peers.allows("127.0.0.1"));
    EXPECT_TRUE(peers.allows("::1"));
    EXPECT_FALSE(peers.allows("192.168.1.23"));
}

} // namespace
