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
    testing::Values(PeerTextCase{"Plain", "2.2.0", "2.2.0"},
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
                                 "a" + std::string(99, '\x80') + "…"}),
    [](const auto& info) { return info.param.name; });

TEST(PeerTextTest, QuotedInTheLinesThatCarryPeerText) {
    EXPECT_EQ(contract::unknownCommandLine("a\nb", "::1"), "[?] Unknown command \"a\\nb\" from ::1");
    EXPECT_EQ(contract::deviceConnectedLine("::1", kHundred + "z"),
              "[+] Device connected: ::1 (app v" + kHundred + "…)");
}

} // namespace
