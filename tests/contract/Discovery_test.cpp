#include "contract/Discovery.h"

#include <gtest/gtest.h>

namespace {

using namespace contract;

TEST(DiscoveryTest, InstanceNameNamesTheComputer) {
    EXPECT_EQ(serviceInstanceName("studio"), "Halvane on studio");
    EXPECT_EQ(serviceInstanceName(""), "Halvane");
}

TEST(DiscoveryTest, LongNamesAreCutToOneLabelWithoutSplittingACharacter) {
    const std::string ascii(100, 'a');
    EXPECT_EQ(serviceInstanceName(ascii).size(), kMaxLabelBytes);

    // "Halvane on " takes 11 bytes; 26 two-byte letters are 52 more, so the 27th cannot fit whole
    // and its first byte must not be kept.
    std::string cyrillic;
    for (int i = 0; i < 30; ++i)
        cyrillic += "ж";
    const std::string name = serviceInstanceName(cyrillic);
    EXPECT_EQ(name.size(), 11u + 52u);
    EXPECT_EQ(name.substr(name.size() - 2), "ж");
}

TEST(DiscoveryTest, AlternativeNamesCountOnAndStillFitOneLabel) {
    EXPECT_EQ(alternativeServiceName("Halvane on studio", 2), "Halvane on studio (2)");
    EXPECT_EQ(alternativeServiceName("Halvane on studio", 12), "Halvane on studio (12)");

    const std::string longest = serviceInstanceName(std::string(100, 'a'));
    const std::string alternative = alternativeServiceName(longest, 2);
    EXPECT_EQ(alternative.size(), kMaxLabelBytes);
    EXPECT_EQ(alternative.substr(alternative.size() - 5), "a (2)");

    std::string cyrillic = "Halvane on ";
    for (int i = 0; i < 26; ++i)
        cyrillic += "ж";
    // 63 bytes, less 4 for " (2)": the last whole letter ends at byte 59.
    EXPECT_EQ(alternativeServiceName(cyrillic, 2).size(), 59u + 4u);
    EXPECT_EQ(alternativeServiceName(cyrillic, 10).size(), 57u + 5u);
}

TEST(DiscoveryTest, ComputerNameIsTheHostNamesFirstLabel) {
    EXPECT_EQ(computerNameFromHostName("studio.example.org"), "studio");
    EXPECT_EQ(computerNameFromHostName("studio.local"), "studio");
    EXPECT_EQ(computerNameFromHostName("studio"), "studio");
    EXPECT_EQ(computerNameFromHostName(""), "");
}

TEST(DiscoveryTest, TxtRecordIsLengthPrefixedEntries) {
    EXPECT_EQ(txtRecordData(commandServiceTxt("2.2.0", kInAppMode)),
              std::string("\x0dversion=2.2.0\x0amode=inapp"));
    EXPECT_EQ(txtRecordData({{"mode", std::string(kStandaloneMode)}}), std::string("\x0fmode=standalone"));
    // A TXT record is never empty, and an entry that cannot be told in one length byte is left out.
    EXPECT_EQ(txtRecordData({}), std::string(1, '\0'));
    EXPECT_EQ(txtRecordData({{"k", std::string(300, 'v')}, {"a", "b"}}), std::string("\x03"
                                                                                     "a=b"));
}

TEST(DiscoveryTest, DaemonLines) {
    EXPECT_EQ(announcedLine("Halvane on studio", kCommandServiceType, 8081),
              "📣 Announced on the local network as \"Halvane on studio\" (_halvane._tcp, port 8081)");
    EXPECT_EQ(notAnnouncedLine("no DNS-SD service"),
              "⚠️ Not announced on the local network: no DNS-SD service");
}

} // namespace
