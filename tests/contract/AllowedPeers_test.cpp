/*
 * Checks how address texts are brought to one form and how a list of allowed peers uses that form
 * to admit or refuse. The list tests cover three situations: no restriction, a list with entries,
 * and an empty list.
 */
#include "contract/AllowedPeers.h"

#include <gtest/gtest.h>
#include <ostream>

namespace {

struct AddressCase {
    std::string text;
    // Empty when the text must be refused as an address.
    std::optional<std::string> normal;
};

// Used by GoogleTest to print a case; the quotes make leading and trailing spaces visible.
std::ostream& operator<<(std::ostream& out, const AddressCase& c) {
    return out << '"' << c.text << '"';
}

class NormalisedAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(NormalisedAddressTest, GivesOneFormPerAddress) {
    EXPECT_EQ(contract::normalisedAddress(GetParam().text), GetParam().normal) << GetParam().text;
}

// IPv4 addresses mapped into IPv6 come out as plain IPv4: in ::FFFF:C0A8:0117 the bytes C0 A8 01
// 17 are 192.168.1.23. With two equally long runs of zeros, only the first is shortened. The last
// text is given a length of 8 so that its zero byte counts; read as a C string it would pass for
// 1.2.3.4.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormalisedAddressTest,
    testing::Values(AddressCase{"192.168.1.23", "192.168.1.23"}, AddressCase{"127.0.0.1", "127.0.0.1"},
                    AddressCase{"::1", "::1"}, AddressCase{"0:0:0:0:0:0:0:1", "::1"},
                    AddressCase{"FE80::1", "fe80::1"}, AddressCase{"fe80:0000::0001", "fe80::1"},
                    AddressCase{"fe80::1%eth0", "fe80::1"}, AddressCase{"fe80::1%2", "fe80::1"},
                    AddressCase{"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
                    AddressCase{"::ffff:192.168.1.23", "192.168.1.23"},
                    AddressCase{"::FFFF:C0A8:0117", "192.168.1.23"}, AddressCase{"", std::nullopt},
                    AddressCase{"fe80::1%", std::nullopt}, AddressCase{"192.168.1.300", std::nullopt},
                    AddressCase{"192.168.1", std::nullopt}, AddressCase{" 192.168.1.23", std::nullopt},
                    AddressCase{"192.168.1.23 ", std::nullopt}, AddressCase{"phone.local", std::nullopt},
                    AddressCase{"192.168.1.23/24", std::nullopt},
                    AddressCase{"1:2:3:4:5:6:7:8:9", std::nullopt},
                    AddressCase{"192.168.1.23 (web: Pixel)", std::nullopt},
                    AddressCase{std::string(200, '1'), std::nullopt},
                    AddressCase{std::string("1.2.3.4\0", 8), std::nullopt}));

TEST(AllowedPeersTest, EveryoneByDefault) {
    const contract::AllowedPeers everyone;
    EXPECT_FALSE(everyone.restricts());
    EXPECT_TRUE(everyone.allows("192.168.1.99"));
    EXPECT_TRUE(everyone.allows("not an address"));
}

TEST(AllowedPeersTest, OnlyTheListedAndLoopback) {
    // The repeated address is dropped and the order of first appearance is kept.
    const auto peers = contract::AllowedPeers::only({"192.168.1.23", "fe80::1", "192.168.1.23"});
    EXPECT_TRUE(peers.restricts());
    EXPECT_EQ(peers.addresses(), (std::vector<std::string>{"192.168.1.23", "fe80::1"}));
    for (const char* allowed : {"192.168.1.23", "::ffff:192.168.1.23", "fe80::1%wlan0", "FE80:0::1",
                                "127.0.0.1", "::1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(peers.allows(allowed)) << allowed;
    // Only the two usual loopback addresses stand for this computer, as for stopping the daemon.
    for (const char* refused : {"192.168.1.99", "192.168.1.230", "fe80::2", "127.0.0.2", "", "192.168.1.23 "})
        EXPECT_FALSE(peers.allows(refused)) << refused;
}

// An empty list is not the same as no list: it still restricts, and it compares unequal to the
// default that admits everyone.
TEST(AllowedPeersTest, AnEmptyListLeavesOnlyLoopback) {
    const auto peers = contract::AllowedPeers::only({});
    EXPECT_TRUE(peers.restricts());
    EXPECT_TRUE(peers.allows("127.0.0.1"));
    EXPECT_FALSE(peers.allows("192.168.1.23"));
    EXPECT_NE(peers, contract::AllowedPeers());
}

} // namespace
