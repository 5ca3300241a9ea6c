/*
 * Checks the text steps applied to a received message: trimming white space at its ends, splitting
 * it at colons and recognising the prefix of the new protocol. Trimming depends on the encoding,
 * because the same byte can be a whole space in Latin-1 and only part of a character in UTF-8.
 */
#include "contract/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;

namespace {

struct TrimCase {
    std::string name;
    std::string input;
    std::string expected;
};

class TrimSpaceTest : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpaceTest, RemovesWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(contract::trimSpace(GetParam().input), GetParam().expected);
}

// Only complete UTF-8 sequences count as spaces: C2 A0 is trimmed, a lone A0 is not. NUL is not
// white space either, so in "NulBytes" it shields the blanks next to it. That string needs its
// explicit length of 5, or it would end at the first NUL.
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

// One character per byte, as the in-app server reads: NEL and no-break space are single bytes.
TEST(TrimSpaceTest, TrimsLatinOneSpacesInLatinOneText) {
    EXPECT_EQ(contract::trimSpace("\xA0Sleep\x85\r\n", contract::TextEncoding::latin1), "Sleep");
    // In Latin-1 the byte C2 is a letter, so trimming stops there and the A0 behind it stays. E3
    // in the next case does the same for the two bytes after it.
    EXPECT_EQ(contract::trimSpace("\xC2\xA0Sleep", contract::TextEncoding::latin1), "\xC2\xA0Sleep");
    EXPECT_EQ(contract::trimSpace("\xE3\x80\x80x", contract::TextEncoding::latin1), "\xE3\x80\x80x");
}

// There is always one field more than there are colons: "ZELK::" has two colons and gives three
// fields, and text without a colon is one field.
TEST(SplitFieldsTest, SplitsAtEveryColonKeepingEmptyFields) {
    EXPECT_THAT(contract::splitFields("ZELK:2.2.0:shutdown:extra"),
                ElementsAre("ZELK", "2.2.0", "shutdown", "extra"));
    EXPECT_THAT(contract::splitFields("ZELK:2.2.0:"), ElementsAre("ZELK", "2.2.0", ""));
    EXPECT_THAT(contract::splitFields("ZELK:"), ElementsAre("ZELK", ""));
    EXPECT_THAT(contract::splitFields("ZELK::"), ElementsAre("ZELK", "", ""));
    EXPECT_THAT(contract::splitFields("plain"), ElementsAre("plain"));
}

// The colon belongs to the prefix and case matters. Leading blanks are not skipped, so a message
// has to be trimmed before it is asked about.
TEST(NewProtocolPrefixTest, NeedsTheFivePrefixCharacters) {
    EXPECT_TRUE(contract::hasNewProtocolPrefix("ZELK:"));
    EXPECT_TRUE(contract::hasNewProtocolPrefix("ZELK:1:status"));
    EXPECT_FALSE(contract::hasNewProtocolPrefix("ZELK"));
    EXPECT_FALSE(contract::hasNewProtocolPrefix("zelk:1:status"));
    EXPECT_FALSE(contract::hasNewProtocolPrefix(" ZELK:1:status"));
}

} // namespace
