#include "server/server/PeerAddress.h"

#include <gtest/gtest.h>

namespace {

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
    for (auto other : {"127.0.0.2", "192.168.1.20", "::ffff:127.0.0.1", "0:0:0:0:0:0:0:1", "localhost", ""})
        EXPECT_FALSE(server::isLoopbackPeer(other)) << other;
}

} // namespace
