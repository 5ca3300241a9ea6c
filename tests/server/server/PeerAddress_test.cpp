/*
 * Checks how a peer's address becomes text and which texts count as loopback. The two belong
 * together, because the loopback check compares spelling and depends on the short form that
 * peerAddressText() gives.
 */
#include "server/server/PeerAddress.h"

#include <gtest/gtest.h>
#include <net/if.h>

namespace {

TEST(PeerAddressTextTest, ShowsIpv4PeersOfTheDualStackListenerAsIpv4) {
    using asio::ip::make_address;
    EXPECT_EQ(server::peerAddressText(make_address("::ffff:127.0.0.1")), "127.0.0.1");
    EXPECT_EQ(server::peerAddressText(make_address("::ffff:192.168.1.20")), "192.168.1.20");
    EXPECT_EQ(server::peerAddressText(make_address("192.168.1.20")), "192.168.1.20");
    EXPECT_EQ(server::peerAddressText(make_address("::1")), "::1");
    EXPECT_EQ(server::peerAddressText(make_address("fd00:0:0:0:0:0:0:2")), "fd00::2");
}

// A link-local peer is only reachable through its interface: the text keeps the scope.
TEST(PeerAddressTextTest, KeepsTheScopeOfALinkLocalPeer) {
    char name[IF_NAMESIZE] = {};
    // Interface names differ between systems, so the name of index 1 is asked for rather than
    // written down.
    ASSERT_NE(::if_indextoname(1, name), nullptr);
    auto address = asio::ip::make_address_v6("fe80::2");
    address.scope_id(1);
    EXPECT_EQ(server::peerAddressText(address), "fe80::2%" + std::string(name));
    EXPECT_EQ(server::peerAddressText(asio::ip::make_address("fe80::2%" + std::string(name))),
              "fe80::2%" + std::string(name));
}

TEST(LoopbackPeerTest, OnlyTheTwoLoopbackAddressesStopTheDaemon) {
    EXPECT_TRUE(server::isLoopbackPeer("127.0.0.1"));
    EXPECT_TRUE(server::isLoopbackPeer("::1"));
    for (auto other : {"127.0.0.2", "192.168.1.20", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1", "localhost", ""})
        EXPECT_FALSE(server::isLoopbackPeer(other)) << other;
}

} // namespace
