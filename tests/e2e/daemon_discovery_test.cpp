// The daemon's announcement on the local network, checked on a private Avahi (no network is
// reached): the record and its TXT, its withdrawal when the daemon stops, and the record of a
// daemon started again on another port.
#include "contract/Discovery.h"
#include "contract/Generated.h"
#include "tests/e2e/daemon_harness.h"
#include "tests/support/PrivateAvahi.h"

#include <algorithm>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace halvane::e2e;
using halvane::test::BrowsedService;
using halvane::test::PrivateAvahi;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

namespace {

const std::string kType(contract::kCommandServiceType);

// Put together from this computer's own name, so the tests hold on whatever machine they run.
std::string ourName() {
    return contract::serviceInstanceName(contract::thisComputerName());
}

// The daemon's records: one per interface and protocol Avahi announces on (here one).
std::vector<BrowsedService> daemonRecords(const std::vector<BrowsedService>& services) {
    std::vector<BrowsedService> ours;
    // Matches the whole name. A record renamed after a clash, such as one ending in " (2)", would
    // not count as ours.
    std::copy_if(services.begin(), services.end(), std::back_inserter(ours),
                 [](const BrowsedService& service) { return service.name == ourName(); });
    return ours;
}

class DaemonDiscoveryTest : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests are passed over, not failed,
    // where a private Avahi cannot be had.
    void SetUp() override {
        if (!avahi.skipReason().empty())
            GTEST_SKIP() << avahi.skipReason();
    }

    void startAnnouncing(DaemonProcess& daemon) {
        // The environment has to be set before the start, because a process receives it when it is
        // launched.
        daemon.setEnvironment("HALVANE_TEST_DNSSD_BUS", avahi.busAddress());
        daemon.start();
    }

    // A member of the fixture, so it outlives the daemons, which are locals of the test bodies,
    // and can still be asked after one has stopped.
    PrivateAvahi avahi;
};

TEST_F(DaemonDiscoveryTest, AnnouncesTheCommandPortWhileItRuns) {
    DaemonProcess daemon;
    startAnnouncing(daemon);
    // The line carries the daemon's real port, so this also ties the log to the port that the
    // record is checked against below.
    ASSERT_TRUE(daemon.waitForLogLine(contract::announcedLine(ourName(), kType, daemon.port()), 30s))
        << daemon.logText();

    std::vector<BrowsedService> records;
    ASSERT_TRUE(avahi.waitFor(kType, [&](const auto& services) {
        // Copied out because the services are only at hand inside the predicate, while the checks
        // on port, host and TXT follow after the wait.
        records = daemonRecords(services);
        return !records.empty();
    }));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].port, daemon.port());
    EXPECT_EQ(records[0].host, std::string(PrivateAvahi::kHostName) + ".local");
    EXPECT_EQ(records[0].address, PrivateAvahi::kAddress);
    EXPECT_THAT(records[0].txt,
                UnorderedElementsAre("version=" + std::string(contract::kProjectVersion), "mode=standalone"));

    // Phones are served as ever.
    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:status");
    EXPECT_EQ(phone.nextReply(), "ZELK:online\n");

    daemon.signal(SIGTERM);
    // The clean exit comes first; then the record must vanish from an Avahi that is still running,
    // so its absence is the daemon's doing.
    ASSERT_EQ(daemon.waitForExit(), 0);
    EXPECT_TRUE(avahi.waitFor(kType, [](const auto& services) { return daemonRecords(services).empty(); }));
}

TEST_F(DaemonDiscoveryTest, ADaemonStartedOnAnotherPortAnnouncesThatPort) {
    DaemonProcess first;
    startAnnouncing(first);
    ASSERT_TRUE(avahi.waitFor(kType, [&](const auto& services) {
        auto records = daemonRecords(services);
        return records.size() == 1 && records[0].port == first.port();
    }));
    // The first daemon must be gone before the second starts: both use the same instance name, and
    // two at once would clash over it.
    first.signal(SIGTERM);
    ASSERT_EQ(first.waitForExit(), 0);

    DaemonProcess second;
    startAnnouncing(second);
    // With equal ports the last check could be met by a leftover record of the first daemon.
    ASSERT_NE(second.port(), first.port());
    EXPECT_TRUE(avahi.waitFor(kType, [&](const auto& services) {
        auto records = daemonRecords(services);
        // Exactly one record with the new port: the wait also lasts until the old one is no longer
        // listed.
        return records.size() == 1 && records[0].port == second.port();
    }));
}

} // namespace

// Without a DNS-SD service the daemon says so once and serves phones as ever.
TEST(DaemonWithoutDnsSdTest, SaysItIsNotAnnouncedAndServesPhones) {
    halvane::test::TempDir nowhere;
    DaemonProcess daemon;
    // Points to a socket that nobody creates in a fresh temporary directory, so the connection to
    // the bus fails even on a computer where Avahi runs.
    daemon.setEnvironment("HALVANE_TEST_DNSSD_BUS", "unix:path=" + (nowhere / "no-bus"));
    daemon.start();
    // Cut off before the error number, which may differ between systems. The reason stands at the
    // end of the line, so the text works as a prefix for starts_with.
    const std::string notAnnounced = contract::notAnnouncedLine("no DNS-SD service runs (error ");
    ASSERT_TRUE(waitFor(
        [&] {
            auto log = daemon.log();
            return std::any_of(log.begin(), log.end(),
                               [&](const std::string& line) { return line.starts_with(notAnnounced); });
        },
        30s))
        << daemon.logText();

    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:status");
    EXPECT_EQ(phone.nextReply(), "ZELK:online\n");
    daemon.signal(SIGTERM);
    // Stopping must succeed as well when there is no announcement to withdraw.
    EXPECT_EQ(daemon.waitForExit(), 0);
}
