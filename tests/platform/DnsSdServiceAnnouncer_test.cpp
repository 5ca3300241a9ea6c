// Against an Avahi daemon of the test's own, in a network namespace of its own (see
// PrivateAvahi): nothing reaches a real network. Skips, saying why, where the machine cannot run
// one. The D-Bus library keeps the first system bus address a process uses, so every test here
// shares one private Avahi.
#include "platform/DnsSdServiceAnnouncer.h"
#include "tests/support/Async.h"
#include "tests/support/PrivateAvahi.h"

#include <QSignalSpy>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using halvane::test::BrowsedService;
using halvane::test::PrivateAvahi;
using halvane::test::spinUntil;
using testing::UnorderedElementsAre;
using namespace std::chrono_literals;

namespace {

// The escapes are the lengths: 0x0d is 13 for "version=2.2.0" and 0x0a is 10 for "mode=inapp". A
// changed string needs its length changed too. A hex escape also swallows the hex digits that
// follow it, so a string beginning with 0-9 or a-f could not stand directly after its length.
AnnouncedService commandService(const QString& name, quint16 port) {
    // Each TXT string after its length.
    return {name, "_halvane._tcp", port, QByteArray("\x0dversion=2.2.0\x0amode=inapp")};
}

// Keeps each match instead of the first, so a service recorded twice shows as a size of 2; no
// match gives an empty list.
std::vector<BrowsedService> named(const std::vector<BrowsedService>& services, const std::string& name) {
    std::vector<BrowsedService> found;
    for (const BrowsedService& service : services)
        if (service.name == name)
            found.push_back(service);
    return found;
}

class DnsSdServiceAnnouncerTest : public testing::Test {
protected:
    // Runs before the first test's fixture, and with it the announcer, is constructed: the bus
    // address has to be in the environment by then. Where Avahi cannot run, the variable is left
    // alone.
    static void SetUpTestSuite() {
        avahi = new PrivateAvahi;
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
    }

    static inline PrivateAvahi* avahi = nullptr;
    // New for each test, while the daemon behind it is shared: tests that announce need service
    // names of their own.
    DnsSdServiceAnnouncer announcer;
};

TEST_F(DnsSdServiceAnnouncerTest, AnnouncesTheServiceUntilItIsDestroyed) {
    auto announcement = announcer.announce(commandService("Halvane on platform test", 45123));
    QSignalSpy announced(announcement.get(), &ServiceAnnouncement::announced);
    QSignalSpy failed(announcement.get(), &ServiceAnnouncement::failed);
    // Waiting for either signal ends the wait at once on a failure, not after 20 s.
    ASSERT_TRUE(spinUntil([&] { return !announced.isEmpty() || !failed.isEmpty(); }, 20s));
    // The message is built only when the check fails, so failed[0] is not touched while the list
    // is empty.
    ASSERT_TRUE(failed.isEmpty()) << failed[0][0].toString().toStdString();
    EXPECT_EQ(announced[0][0].toString(), "Halvane on platform test");

    std::vector<BrowsedService> records;
    ASSERT_TRUE(avahi->waitFor("_halvane._tcp", [&](const auto& services) {
        // records outlives the lambda, so the checks below look at the very list that ended the
        // wait.
        records = named(services, "Halvane on platform test");
        return !records.empty();
    }));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].port, 45123);
    EXPECT_EQ(records[0].host, std::string(PrivateAvahi::kHostName) + ".local");
    EXPECT_EQ(records[0].address, PrivateAvahi::kAddress);
    EXPECT_THAT(records[0].txt, UnorderedElementsAre("version=2.2.0", "mode=inapp"));

    // Destroying the handle is what withdraws the service; no other call is made.
    announcement.reset();
    EXPECT_TRUE(avahi->waitFor("_halvane._tcp", [](const auto& services) {
        return named(services, "Halvane on platform test").empty();
    }));
}

TEST_F(DnsSdServiceAnnouncerTest, ANameInUseIsAnnouncedUnderAnother) {
    auto first = announcer.announce(commandService("Halvane on twin", 45124));
    QSignalSpy firstAnnounced(first.get(), &ServiceAnnouncement::announced);
    // The first must hold the name before the second asks for it, or either of them could end up
    // renamed.
    ASSERT_TRUE(spinUntil([&] { return !firstAnnounced.isEmpty(); }, 20s));

    auto second = announcer.announce(commandService("Halvane on twin", 45125));
    QSignalSpy secondAnnounced(second.get(), &ServiceAnnouncement::announced);
    QSignalSpy secondFailed(second.get(), &ServiceAnnouncement::failed);
    ASSERT_TRUE(spinUntil([&] { return !secondAnnounced.isEmpty() || !secondFailed.isEmpty(); }, 20s));
    ASSERT_TRUE(secondFailed.isEmpty())
        << secondFailed[0][0].toString().toStdString() << secondFailed[0][1].toBool();
    const QString other = secondAnnounced[0][0].toString();
    EXPECT_EQ(other, "Halvane on twin (2)");
    EXPECT_TRUE(avahi->waitFor("_halvane._tcp", [&](const auto& services) {
        auto records = named(services, other.toStdString());
        // The port tells the two apart: 45125 belongs to the second, 45124 to the first.
        return records.size() == 1 && records[0].port == 45125;
    }));
}

TEST_F(DnsSdServiceAnnouncerTest, FindsTheAddressesOfAHostName) {
    auto watch = announcer.watchHostAddresses(QStringLiteral("%1.local").arg(PrivateAvahi::kHostName));
    QSignalSpy changes(watch.get(), &HostAddressWatch::addressesChanged);
    QSignalSpy failed(watch.get(), &HostAddressWatch::failed);
    ASSERT_TRUE(spinUntil([&] { return !changes.isEmpty() || !failed.isEmpty(); }, 20s));
    ASSERT_TRUE(failed.isEmpty());
    // Only the last reported list is compared, so an earlier, different one does not matter.
    EXPECT_EQ(changes.last()[0].value<QList<QHostAddress>>(),
              QList<QHostAddress>{QHostAddress(PrivateAvahi::kAddress)});
}

} // namespace
