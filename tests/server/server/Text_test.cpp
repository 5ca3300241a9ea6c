/*
 * Compares small string and address helpers with literal results: trimming, splitting at colons, a
 * prefix check, the text form of an address and a loopback check. The trimming cases form a table
 * in which each row runs as its own test, while the other tests list their expectations inline. No
 * state is shared, so the tests can run in any order.
 */
#include "server/server/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

struct TrimCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    std::string name;
    std::string input;
    std::string expected;
};

class TrimSpaceTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpaceTest, RemovesWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(server::trimSpace(GetParam().input), GetParam().expected);
}

// The NulBytes row passes the length 5 because a plain literal would end at its first NUL and give
// an empty string. Its spaces stay, since the NULs at both ends are not white space.
INSTANTIATE_TEST_SUITE_P(
    Messages, TrimSpaceTest,
    testing::Values(TrimCase{"LineEnd", "ZELK:2.2.0:shutdown\r\n", "ZELK:2.2.0:shutdown"},
                    TrimCase{"AsciiSpaces", " \t\v\f ZELK:1:status \n", "ZELK:1:status"},
                    TrimCase{"InnerBlankStays", "ZELK:2.2.0: shutdown", "ZELK:2.2.0: shutdown"},
                    TrimCase{"InnerLineFeedStays", "sleep\nZELK", "sleep\nZELK"},
                    TrimCase{"OnlySpaces", " \r\n\t ", ""}, TrimCase{"Empty", "", ""},
                    // no-break space, ideographic space and line separator, as UTF-8
                    TrimCase{"UnicodeSpaces", "\xC2\xA0Sleep\xE3\x80\x80\xE2\x80\xA8", "Sleep"},
                    TrimCase{"MoreUnicodeSpaces", "\xE2\x80\x8A\xC2\x85x", "x"},
                    // the same bytes without their lead byte are not white space
                    TrimCase{"LoneContinuationBytes", "\xA0Sleep\x85", "\xA0Sleep\x85"},
                    TrimCase{"NulBytes", std::string("\0 x \0", 5), std::string("\0 x \0", 5)},
                    TrimCase{"InvalidUtf8", "\xFF\xFE \xFF", "\xFF\xFE \xFF"}),
    [](const auto& info) { return info.param.name; });

TEST(SplitFieldsTest, SplitsAtEveryColonKeepingEmptyFields) {
    EXPECT_THAT(server::splitFields("ZELK:2.2.0:shutdown:extra"),
                ElementsAre("ZELK", "2.2.0", "shutdown", "extra"));
    // A trailing colon still opens a field: two colons give three fields, the last one empty.
    EXPECT_THAT(server::splitFields("ZELK:2.2.0:"), ElementsAre("ZELK", "2.2.0", ""));
    EXPECT_THAT(server::splitFields("ZELK:"), ElementsAre("ZELK", ""));
    EXPECT_THAT(server::splitFields("ZELK::"), ElementsAre("ZELK", "", ""));
    EXPECT_THAT(server::splitFields("plain"), ElementsAre("plain"));
}

TEST(NewProtocolPrefixTest, NeedsTheFivePrefixCharacters) {
    EXPECT_TRUE(server::hasNewProtocolPrefix("ZELK:"));
    EXPECT_TRUE(server::hasNewProtocolPrefix("ZELK:1:status"));
    // The colon is the fifth character, so the bare word fails.
    EXPECT_FALSE(server::hasNewProtocolPrefix("ZELK"));
    EXPECT_FALSE(server::hasNewProtocolPrefix("zelk:1:status"));
    EXPECT_FALSE(server::hasNewProtocolPrefix(" ZELK:1:status"));
}

TEST(PeerAddressTextTest, ShowsIpv4PeersOfTheDualStackListenerAsIpv4) {
    using asio::ip::make_address;
    EXPECT_EQ(server::peerAddressText(make_address("::ffff:127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(server::peerAddressText(make_address("::ffff:192.168.1.20")), "192.168.1.20");
    EXPECT_EQ(server::peerAddressText(make_address("192.168.1.20")), "192.168.1.20");
    EXPECT_EQ(server::peerAddressText(make_address("::1")), "::1");
    EXPECT_EQ(server::peerAddressText(make_address("fd00:0:0:0:0:0:0:2")), "fd00::2");
}

TEST(LoopbackPeerTest, OnlyTheTwoLoopbackAddressesStopTheDaemon) {
    EXPECT_TRUE(server::isLoopbackPeer("127.0.0.1"));
    EXPECT_TRUE(server::isLoopbackPeer("::1"));
    // The check goes by spelling: the long form of ::1 is refused, and a mapped address passes
    // only after peerAddressText has shortened it to 127.0.0.1.
    for (auto other : {"127.0.0.2", "192.168.1.20", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1", "localhost", ""})
        EXPECT_FALSE(server::isLoopbackPeer(other)) << other;
}

} // namespace
