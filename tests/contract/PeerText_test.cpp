#include "contract/LogLines.h"
#include "contract/PeerText.h"

#include <gtest/gtest.h>

namespace {

struct PeerTextCase {
    std::string name;
    std::string input;
    std::string expected;
};

class PeerTextTest : public testing::TestWithParam<PeerTextCase> {};

TEST_P(PeerTextTest, EscapesControlCharactersAndCapsTheLength) {
    EXPECT_EQ(contract::peerText(GetParam().input), GetParam().expected);
}

const std::string kHundred(100, 'a');

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PeerTextTest,
    testing::Values(
        PeerTextCase{"Plain", "2.2.0", "2.2.0"},
        PeerTextCase{"ForgedLine", "x\n2031/01/01 00:00:00 Stopping server...",
                     "x\\n2031/01/01 00:00:00 Stopping server..."},
        PeerTextCase{"CarriageReturnAndTab", "a\rb\tc", "a\\rb\\tc"},
        PeerTextCase{"OtherControls", std::string("\0\x1b\x1f", 3), "\\x00\\x1b\\x1f"},
        PeerTextCase{"SpaceAndDelStay", " \x7f", " \x7f"},
        PeerTextCase{"HundredCharacters", kHundred, kHundred},
        PeerTextCase{"HundredAndOne", kHundred + "b", kHundred + "…"},
        // characters, not bytes: 100 two-byte letters fit, a cut never splits one
        PeerTextCase{"Utf8Letters", repeated("é", 101), repeated("é", 100) + "…"},
        // stray continuation bytes count one each, so they cannot run on unbounded
        PeerTextCase{"StrayContinuationBytes", "a" + std::string(200, '\x80'),
                     "a" + std::string(99, '\x80') + "…"},
        // a new line in viewers of the log: NEL, line and paragraph separators
        PeerTextCase{"UnicodeLineBreaks", "x\u0085y\u2028[POWER] SHUTDOWN requested by 192.168.1.66\u2029z",
                     "x\\u0085y\\u2028[POWER] SHUTDOWN requested by 192.168.1.66\\u2029z"},
        PeerTextCase{"OtherC1Controls", "\u0080\u009b31m\u009f", "\\u0080\\u009b31m\\u009f"},
        // text that shows the real address reversed beside a false one
        PeerTextCase{"DirectionControls",
                     "\u200e\u200f\u202a\u202b\u202c\u202d\u202e66.1.861.291\u2066\u2067\u2068\u2069",
                     "\\u200e\\u200f\\u202a\\u202b\\u202c\\u202d\\u202e66.1.861.291\\u2066\\u2067"
                     "\\u2068\\u2069"},
        // their neighbours are ordinary text
        PeerTextCase{"NeighboursStay", "\u00a0\u2027\u202f\u2065\u206a\u00e9",
                     "\u00a0\u2027\u202f\u2065\u206a\u00e9"},
        // an escaped character still counts as one
        PeerTextCase{"EscapedCountsOnce", repeated("\u2028", 101), repeated("\\u2028", 100) + "…"},
        // a cut-off sequence is not decoded into something it is not
        PeerTextCase{"TruncatedSequence", "a\xe2\x80", "a\xe2\x80"}),
    [](const auto& info) { return info.param.name; });

TEST(PeerTextTest, QuotedInTheLinesThatCarryPeerText) {
    EXPECT_EQ(contract::unknownCommandLine("a\nb", "::1"), "[?] Unknown command \"a\\nb\" from ::1");
    EXPECT_EQ(contract::deviceConnectedLine("::1", kHundred + "z"),
              "[+] Device connected: ::1 (app v" + kHundred + "…)");
}

} // namespace
