/*
 * Checks how VpnService decides that the computer is on a VPN, by giving it made-up interface
 * lists and comparing the VpnInfo it returns and the lines it logs. The service makes two passes:
 * the first looks for interface names that contain a known VPN name, the second for IPv4 addresses
 * in certain ranges, and the second decides only when the first finds nothing or fails. The
 * detection tests fill or break the fake lister before awaiting the check. Separate tests cover
 * the name list, init and the private address ranges.
 */
#include "app/services/network/VpnService.h"
#include "tests/support/Async.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/NetworkPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeNetworkInterfaceLister;
using halvane::test::interfaceWith;
using halvane::test::RecordingLogger;

namespace {

VpnInfo vpnOn(const QString& interfaceName, const QString& address) {
    return VpnInfo(true, interfaceName, QStringLiteral("VPN"), address);
}

struct Detection {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, or GoogleTest rejects it.
    const char* name;
    // In the order the system would list them; when two interfaces have VPN names, the earlier one
    // is reported.
    QList<NetworkInterfaceEntry> interfaces;
    VpnInfo expected;
    // The complete log in order. An empty list means the service must stay silent, which is the
    // rule when no VPN is found.
    QStringList expectedLog;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Detection; without it a failure would show the raw bytes of the case.
void PrintTo(const Detection& c, std::ostream* os) {
    *os << c.name;
}

class VpnDetection : public ::testing::TestWithParam<Detection> {};

TEST_P(VpnDetection, FindsTheExpectedVpn) {
    const auto& c = GetParam();
    RecordingLogger logger;
    FakeNetworkInterfaceLister lister;
    lister.entries = c.interfaces;
    // The lister is filled by now, and each of the two passes asks it for the list separately.
    VpnService service(logger, lister);

    EXPECT_EQ(await(service.checkVpnStatus()), c.expected);
    EXPECT_EQ(logger.messages(), c.expectedLog);
    // With no entries this loop checks nothing; the comparison of the messages above covers that
    // case.
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.tag, "VpnService");
        EXPECT_EQ(entry.level, LogLevel::info);
    }
}

// The name pass logs the interface name, the range pass the address, so the expected line also
// shows which pass made the match.
const QString byName = QStringLiteral("🔒 VPN detected via interface: %1");
const QString byRange = QStringLiteral("🔒 VPN detected via IP range: %1");

INSTANTIATE_TEST_SUITE_P(
    Interfaces, VpnDetection,
    ::testing::Values(
        Detection{"TunnelNameWithIpv4",
                  {interfaceWith("utun3", {"10.8.0.2"})},
                  vpnOn("utun3", "10.8.0.2"),
                  {byName.arg("utun3")}},
        Detection{"TunnelWithOnlyIpv6",
                  {interfaceWith("utun0", {"fd00::1"}), interfaceWith("en0", {"192.168.1.20"})},
                  VpnInfo::none(),
                  {}},
        Detection{"CarrierGradeNatAddress",
                  {interfaceWith("en0", {"100.101.102.103"})},
                  vpnOn("en0", "100.101.102.103"),
                  {byRange.arg("100.101.102.103")}},
        Detection{"AnyHundredAddress",
                  {interfaceWith("en0", {"100.1.2.3"})},
                  vpnOn("en0", "100.1.2.3"),
                  {byRange.arg("100.1.2.3")}},
        Detection{"HamachiAddress",
                  {interfaceWith("en0", {"25.1.2.3"})},
                  vpnOn("en0", "25.1.2.3"),
                  {byRange.arg("25.1.2.3")}},
        Detection{"BenchmarkRange",
                  {interfaceWith("en0", {"198.18.0.1"})},
                  vpnOn("en0", "198.18.0.1"),
                  {byRange.arg("198.18.0.1")}},
        Detection{"DocumentationRange",
                  {interfaceWith("en0", {"203.0.113.9"})},
                  vpnOn("en0", "203.0.113.9"),
                  {byRange.arg("203.0.113.9")}},
        Detection{"PrivateBridge", {interfaceWith("bridge100", {"192.168.64.1"})}, VpnInfo::none(), {}},
        Detection{"PrivateClassB", {interfaceWith("en0", {"172.16.5.4"})}, VpnInfo::none(), {}},
        Detection{"JustOutsideClassB", {interfaceWith("en0", {"172.32.0.1"})}, VpnInfo::none(), {}},
        Detection{"PublicAddress", {interfaceWith("en0", {"8.8.8.8", "2001:db8::1"})}, VpnInfo::none(), {}},
        Detection{"NameCheckComesFirst",
                  {interfaceWith("en0", {"100.101.102.103"}), interfaceWith("wg0", {"10.6.0.2"})},
                  vpnOn("wg0", "10.6.0.2"),
                  {byName.arg("wg0")}},
        Detection{"FirstIpv4NonLoopbackAddress",
                  {interfaceWith("tun0", {"fd00::8", "127.0.0.2", "10.8.0.2", "10.8.0.3"})},
                  vpnOn("tun0", "10.8.0.2"),
                  {byName.arg("tun0")}},
        Detection{"SystemOrderDecides",
                  {interfaceWith("ppp0", {"10.64.0.2"}), interfaceWith("utun1", {"10.8.0.2"})},
                  vpnOn("ppp0", "10.64.0.2"),
                  {byName.arg("ppp0")}},
        Detection{"NameKeepsItsCase",
                  {interfaceWith("NordLynx", {"10.5.0.2"})},
                  vpnOn("NordLynx", "10.5.0.2"),
                  {byName.arg("NordLynx")}},
        Detection{"RangeCheckSkipsLoNames",
                  {interfaceWith("wlo1", {"100.70.0.1"}), interfaceWith("lo0", {"25.0.0.1"}),
                   interfaceWith("Loopback Pseudo-Interface", {"198.18.0.1"})},
                  VpnInfo::none(),
                  {}},
        Detection{"NameCheckStillSeesLoNames",
                  {interfaceWith("globalprotect0", {"10.0.0.5"})},
                  vpnOn("globalprotect0", "10.0.0.5"),
                  {byName.arg("globalprotect0")}},
        Detection{"FirstQualifyingAddressInRange",
                  {interfaceWith("en0", {"192.168.1.20", "100.100.1.1", "25.0.0.1"})},
                  vpnOn("en0", "100.100.1.1"),
                  {byRange.arg("100.100.1.1")}},
        Detection{"NoInterfaces", {}, VpnInfo::none(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second copy of the service's list, compared in order: a name added there must be added here at
// the same place, and the count below changed.
const QStringList expectedVpnNames{"tun",        "tap",       "ppp",        "vpn",        "wg",
                                   "utun",       "ipsec",     "wintun",     "wireguard",  "nordlynx",
                                   "nordtun",    "proton",    "mullvad",    "tailscale",  "zerotier",
                                   "zt",         "hamachi",   "ovpn",       "cscotun",    "cisco",
                                   "anyconnect", "fortissl",  "fortitun",   "fgt",        "pulse",
                                   "juniper",    "jnpr",      "gpd",        "pangp",      "globalprotect",
                                   "softether",  "sevpn",     "cloudflare", "warp",       "mozwg",
                                   "windscribe", "hideme",    "ipvanish",   "tunnelbear", "hotspot",
                                   "anchorfree", "strongvpn", "vyprvpn",    "goldenfrog"};

TEST(VpnService, NamesAreTheFortyFourInOrder) {
    EXPECT_EQ(expectedVpnNames.size(), 44);
    EXPECT_EQ(VpnService::vpnInterfaceNames(), expectedVpnNames);
}

TEST(VpnService, EveryVpnNameMarksAnInterfaceWithAPrivateAddress) {
    for (const QString& vpnName : expectedVpnNames) {
        RecordingLogger logger;
        FakeNetworkInterfaceLister lister;
        // Upper case with text on both sides shows that a name matches anywhere in the interface
        // name and in any case: "tun" becomes "MyTUN7".
        const QString interfaceName = "My" + vpnName.toUpper() + "7";
        // Both addresses are private, so the range pass cannot supply the match; en0 comes first
        // and must be passed over.
        lister.entries = {interfaceWith("en0", {"192.168.1.5"}), interfaceWith(interfaceName, {"10.9.0.2"})};
        VpnService service(logger, lister);
        EXPECT_EQ(await(service.checkVpnStatus()), vpnOn(interfaceName, "10.9.0.2")) << vpnName.toStdString();
    }
}

TEST(VpnService, OrdinaryInterfaceNamesAreNoVpn) {
    for (const char* name : {"en0", "eth0", "enp3s0", "wlan0", "wlp2s0", "bridge0", "awdl0", "docker0"}) {
        RecordingLogger logger;
        FakeNetworkInterfaceLister lister;
        // The private address keeps the range pass quiet, so a failure here means that a VPN name,
        // perhaps a short one such as "wg" or "zt", matched an ordinary interface.
        lister.entries = {interfaceWith(name, {"192.168.1.5"})};
        VpnService service(logger, lister);
        EXPECT_EQ(await(service.checkVpnStatus()), VpnInfo::none()) << name;
    }
}

TEST(VpnService, FailedListingIsNoVpnAndLogsBothChecks) {
    RecordingLogger logger;
    FakeNetworkInterfaceLister lister;
    // One failure for each pass: a failed listing ends only the pass that asked for it, is logged
    // as an error and does not reach the caller.
    lister.failuresLeft = 2;
    VpnService service(logger, lister);

    EXPECT_EQ(await(service.checkVpnStatus()), VpnInfo::none());
    EXPECT_TRUE(
        logger.contains("❌ Error checking VPN interfaces: interface list unavailable", LogLevel::error));
    EXPECT_TRUE(
        logger.contains("❌ Error checking VPN by IP range: interface list unavailable", LogLevel::error));
}

TEST(VpnService, RangeCheckRunsAfterAFailedNameCheck) {
    RecordingLogger logger;
    FakeNetworkInterfaceLister lister;
    lister.entries = {interfaceWith("utun2", {"10.8.0.2"}), interfaceWith("en0", {"100.101.102.103"})};
    lister.failuresLeft = 1;
    VpnService service(logger, lister);

    EXPECT_EQ(await(service.checkVpnStatus()), vpnOn("en0", "100.101.102.103"));
    EXPECT_EQ(logger.messages(), QStringList({"❌ Error checking VPN interfaces: interface list unavailable",
                                              "🔒 VPN detected via IP range: 100.101.102.103"}));
}

TEST(VpnService, InitAnnouncesItself) {
    RecordingLogger logger;
    FakeNetworkInterfaceLister lister;
    VpnService service(logger, lister);
    await(service.init());
    // Stops the test here if the log is empty, before the entries are indexed.
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "✅ VpnService initialized");
    EXPECT_EQ(logger.entries[0].tag, "VpnService");
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
    // Init must not list the interfaces; that is left to the check itself.
    EXPECT_EQ(lister.calls, 0);
}

struct PrivateCase {
    const char* address;
    bool isPrivate;
};

void PrintTo(const PrivateCase& c, std::ostream* os) {
    *os << '"' << c.address << (c.isPrivate ? "\" private" : "\" not private");
}

class StandardPrivateIp : public ::testing::TestWithParam<PrivateCase> {};

TEST_P(StandardPrivateIp, FollowsTheThreeRanges) {
    EXPECT_EQ(VpnService::isStandardPrivateIp(GetParam().address), GetParam().isPrivate)
        << GetParam().address;
}

// The edges of 10.x.x.x, 172.16 to 172.31 and 192.168.x.x, each with a neighbour outside. The text
// must also be exactly four numeric parts: "10.0.0", "10..0.1" and a trailing space are refused
// even though they begin like a private address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, StandardPrivateIp,
    ::testing::Values(PrivateCase{"10.0.0.1", true}, PrivateCase{"10.255.255.255", true},
                      PrivateCase{"11.0.0.1", false}, PrivateCase{"172.15.255.255", false},
                      PrivateCase{"172.16.0.1", true}, PrivateCase{"172.31.255.255", true},
                      PrivateCase{"172.32.0.1", false}, PrivateCase{"192.168.0.1", true},
                      PrivateCase{"192.169.0.1", false}, PrivateCase{"100.64.0.1", false},
                      PrivateCase{"10.0.0", false}, PrivateCase{"10.0.0.1.5", false},
                      PrivateCase{"10.a.0.1", false}, PrivateCase{"192.168.x.1", false},
                      PrivateCase{"10.0.0.1 ", false}, PrivateCase{"10..0.1", false}, PrivateCase{"", false},
                      PrivateCase{"fd00::1", false}));

} // namespace
