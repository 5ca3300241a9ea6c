// The in-app server found on the network: the real DNS-SD library against an Avahi daemon of the
// test's own, in a network namespace of its own (see PrivateAvahi), so nothing reaches a real
// network. Skips, saying why, where the machine cannot run one.
#include "app/core/AppModeService.h"
#include "app/services/command/CommandService.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/services/server/TcpServerService.h"
#include "platform/BinaryMessenger.h"
#include "platform/DnsSdServiceAnnouncer.h"
#include "tests/support/Async.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/FreePort.h"
#include "tests/support/PrivateAvahi.h"
#include "tests/support/RecordingLogger.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::BrowsedService;
using halvane::test::FakeNetworkInterfaceLister;
using halvane::test::interfaceWith;
using halvane::test::PrivateAvahi;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;
using testing::UnorderedElementsAre;
using namespace std::chrono_literals;

namespace {

// Must stay in step with the options in SetUp: the service puts "Halvane on " before the computer
// name, so computerName "avahi test" gives this name.
const std::string kName = "Halvane on avahi test";

// Drops services of other names but keeps several entries of ours, so a test that asks for exactly
// one record also notices an old one still standing beside the new.
std::vector<BrowsedService> ours(const std::vector<BrowsedService>& services) {
    std::vector<BrowsedService> found;
    for (const BrowsedService& service : services)
        if (service.name == kName)
            found.push_back(service);
    return found;
}

// The D-Bus library keeps the first system bus address a process uses: one private Avahi for
// every test here.
class DiscoveryAvahiTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        avahi = new PrivateAvahi;
        // Set before any test builds a service, so the first system bus connection already goes to
        // the private daemon. With a skip reason the variable stays as it was, since no test body
        // runs then.
        if (avahi->skipReason().empty())
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString(avahi->busAddress()));
    }
    static void TearDownTestSuite() {
        delete avahi;
        avahi = nullptr;
    }
    void SetUp() override {
        if (!avahi->skipReason().empty())
            GTEST_SKIP() << avahi->skipReason();
        // An hour is far longer than the waits below, so no heartbeat falls into a test.
        server.setHeartbeatInterval(1h);
        // The computer's address on the private Avahi's network.
        lister.entries = {interfaceWith("hv0", {PrivateAvahi::kAddress})};
        discovery = std::make_unique<DiscoveryService>(
            logger, announcer, server, appMode, lister,
            DiscoveryService::Options{
                .computerName = "avahi test", .hostName = PrivateAvahi::kHostName, .version = "9.9.9"});
        await(discovery->init());
    }
    // GoogleTest calls this after a skipped SetUp too; discovery is null then and the reset does
    // nothing. Otherwise discovery goes first, before the server it was given is disposed.
    void TearDown() override {
        discovery.reset();
        await(server.dispose());
    }

    void startOn(int port) {
        server.setPort(port);
        ASSERT_TRUE(await(server.startServer()));
        ASSERT_TRUE(spinUntil([&] { return server.status() == ServerStatus::running; }));
    }

    // Browses while the event loop runs, so the announcement's answers are read meanwhile.
    bool browseUntil(const std::function<bool(const std::vector<BrowsedService>&)>& pred) {
        // The deadline is looked at only between attempts: a browse begun just before the 30
        // seconds are up still runs to its end, and its result counts.
        for (auto deadline = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < deadline;) {
            if (pred(ours(avahi->browse("_halvane._tcp"))))
                return true;
            // The predicate never holds, so this simply runs the event loop for 200 ms before the
            // next browse.
            spinUntil([] { return false; }, 200ms);
        }
        return false;
    }

    static inline PrivateAvahi* avahi = nullptr;
    QTemporaryDir root;
    RecordingLogger logger;
    AppModeService appMode{logger, root.filePath("bin/Halvane Desktop")};
    BinaryMessenger messenger;
    CommandService commands{logger, messenger};
    TcpServerService server{logger, commands, appMode};
    DnsSdServiceAnnouncer announcer;
    FakeNetworkInterfaceLister lister;
    std::unique_ptr<DiscoveryService> discovery;
};

TEST_F(DiscoveryAvahiTest, TheRecordFollowsTheServerThroughAPortChangeAndItsStop) {
    const int first = halvane::test::freeLoopbackPort();
    startOn(first);
    std::vector<BrowsedService> records;
    // The predicate may run many times; the copy leaves records with the result that satisfied it,
    // for the checks after the wait.
    ASSERT_TRUE(browseUntil([&](const auto& found) {
        records = found;
        return found.size() == 1 && found[0].port == first;
    }));
    EXPECT_THAT(records[0].txt, UnorderedElementsAre("version=9.9.9", "mode=inapp"));
    EXPECT_EQ(records[0].address, PrivateAvahi::kAddress);
    // The name is waited for separately: seeing the record in a browse does not by itself mean
    // that discovery has handled the confirmation.
    ASSERT_TRUE(spinUntil([&] { return discovery->commandServiceName().has_value(); }, 20s));

    await(server.stopServer());
    const int second = halvane::test::freeLoopbackPort();
    startOn(second);
    // Exactly one record, on the new port: the old one has to be gone, not merely joined by a
    // second.
    EXPECT_TRUE(browseUntil([&](const auto& found) { return found.size() == 1 && found[0].port == second; }));

    await(server.stopServer());
    EXPECT_TRUE(browseUntil([](const auto& found) { return found.empty(); }));
}

TEST_F(DiscoveryAvahiTest, TheLocalNameResolvesToThisComputer) {
    ASSERT_TRUE(spinUntil([&] { return discovery->localName().has_value(); }, 20s));
    EXPECT_EQ(discovery->localName(), QStringLiteral("%1.local").arg(PrivateAvahi::kHostName));
}

} // namespace
