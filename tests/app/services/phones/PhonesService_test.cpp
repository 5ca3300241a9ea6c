/*
 * Feeds PhonesService with server log lines and checks which phones it lists, which it allows and
 * what it keeps between starts. The lines mostly come from the contract's own builders, so the
 * service's parsing is tested against the wording those builders produce. Observing a line may add
 * or update a phone and, for a fresh refusal, emit a signal; allowing, removing and forgetting
 * then change the same list. The fixture stores preferences in a temporary directory, and
 * reopening the service over that file stands for a restart.
 */
#include "app/services/phones/PhonesService.h"
#include "contract/LogLines.h"
#include "platform/PreferencesStore.h"
#include "tests/support/RecordingLogger.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::RecordingLogger;
using namespace std::chrono_literals;

namespace {

using Clock = SeenPhone::Clock;

// The command must be one the contract knows, because the lookup's result is dereferenced at once.
const contract::PowerCommand& power(std::string_view command) {
    return *contract::findPowerCommand(command);
}

// The default time is taken anew at each call, which makes a line without a time fresh; that
// matters for refusals, which are announced only when recent.
LogEntry line(const std::string& text, Clock::time_point at = Clock::now()) {
    return LogEntry(at, QString::fromStdString(text));
}

class PhonesServiceTest : public testing::Test {
protected:
    PhonesServiceTest() { reopen(); }

    // A new service over the same preferences, as at the next start.
    void reopen() {
        // The old service must go before its store is replaced: it holds that store and writes
        // unsaved last-seen data as it is destroyed.
        phones.reset();
        preferences = std::make_unique<QtPreferencesStore>(dir.filePath("prefs.ini"));
        phones = std::make_unique<PhonesService>(logger, *preferences);
    }

    // Keeps the order of the service's list, newest first, so tests can check the position as well
    // as the presence of an address.
    QStringList addresses() const {
        QStringList out;
        for (const SeenPhone& phone : phones->phones())
            out << phone.address;
        return out;
    }

    // Members are destroyed in reverse order, so the service goes first, while its store, the
    // logger and the directory still exist. Keep this order when adding members.
    QTemporaryDir dir;
    RecordingLogger logger;
    std::unique_ptr<QtPreferencesStore> preferences;
    std::unique_ptr<PhonesService> phones;
};

TEST_F(PhonesServiceTest, LearnsThePhonesFromTheServersLogLines) {
    const Clock::time_point t0 = Clock::now() - 10min;
    phones->observe(line(contract::statusCheckLine("192.168.1.23"), t0));
    phones->observe(line(contract::deviceConnectedLine("192.168.1.23", "2.2.0"), t0 + 1s));
    phones->observe(line(contract::powerRequestLine(power("sleep"), "192.168.1.23", false), t0 + 2s));
    phones->observe(line(contract::deviceConnectedLine("::ffff:192.168.1.40", "3.0"), t0 + 3s));
    // A command the server does not know is still kept as the last one, but marked as unknown.
    phones->observe(line(contract::unknownCommandLine("dance", "192.168.1.40"), t0 + 4s));
    // Not phones: this computer, the web remote, other lines.
    phones->observe(line(contract::deviceConnectedLine("127.0.0.1", "2.2.0"), t0 + 5s));
    phones->observe(line("[POWER] SHUTDOWN requested by 192.168.1.50 (web: Pixel)", t0 + 5s));
    phones->observe(line(contract::deviceDisconnectedLine("192.168.1.60"), t0 + 5s));

    const std::vector<SeenPhone> seen = phones->phones();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].address, "192.168.1.40"); // newest first
    EXPECT_EQ(seen[0].appVersion, "3.0");
    EXPECT_EQ(seen[0].lastCommand, "dance");
    EXPECT_FALSE(seen[0].lastCommandKnown);
    EXPECT_EQ(seen[1].address, "192.168.1.23");
    EXPECT_EQ(seen[1].appVersion, "2.2.0");
    EXPECT_EQ(seen[1].firstSeen, t0);
    EXPECT_EQ(seen[1].lastSeen, t0 + 2s);
    EXPECT_EQ(seen[1].lastCommand, "sleep");
    EXPECT_TRUE(seen[1].lastCommandKnown);
    EXPECT_FALSE(seen[1].lastRefused);
}

TEST_F(PhonesServiceTest, AnOlderLineReadAgainChangesOnlyFirstSeen) {
    const Clock::time_point t0 = Clock::now() - 1h;
    phones->observe(line(contract::powerRequestLine(power("restart"), "10.0.0.2", true), t0));
    // A minute older than the line before it, as happens when a log is read again: the first
    // sighting moves back to t0 - 1min, while the last sighting and the command stay.
    phones->observe(line(contract::statusCheckLine("10.0.0.2"), t0 - 1min));
    const SeenPhone phone = phones->phones().at(0);
    EXPECT_EQ(phone.firstSeen, t0 - 1min);
    EXPECT_EQ(phone.lastSeen, t0);
    EXPECT_EQ(phone.lastCommand, "restart");
}

TEST_F(PhonesServiceTest, KeepsFiftyAndDropsTheOldestThatIsNotAllowed) {
    // Phone i is seen at t0 + i seconds, so with fifty phones the newest is at t0 + 50s and the
    // newcomer at t0 + 60s is first. A limit of sixty or more would break that order.
    const Clock::time_point t0 = Clock::now() - 1h;
    for (int i = 1; i <= PhonesService::kMaxPhones; ++i)
        phones->observe(
            line(contract::statusCheckLine("10.0.0." + std::to_string(i)), t0 + std::chrono::seconds(i)));
    ASSERT_TRUE(phones->allow("10.0.0.1")); // the oldest, but allowed
    phones->observe(line(contract::statusCheckLine("10.0.1.1"), t0 + 1min));
    const QStringList listed = addresses();
    EXPECT_EQ(listed.size(), PhonesService::kMaxPhones);
    EXPECT_EQ(listed.first(), "10.0.1.1");
    EXPECT_TRUE(listed.contains("10.0.0.1"));
    EXPECT_FALSE(listed.contains("10.0.0.2")) << "the oldest phone that is not allowed makes room";
}

TEST_F(PhonesServiceTest, WhenEveryPlaceIsAllowedANewPhoneIsNotListed) {
    // Allowing an address that was never seen also lists it, so this loop fills the list with
    // phones that cannot be dropped.
    for (int i = 1; i <= PhonesService::kMaxPhones; ++i)
        ASSERT_TRUE(phones->allow(QString("10.0.0.%1").arg(i)));
    EXPECT_FALSE(phones->allow("10.0.1.1"));
    QSignalSpy refused(phones.get(), &PhonesService::refused);
    phones->observe(line(contract::refusedLine(power("shutdown"), "10.0.1.1")));
    EXPECT_EQ(addresses().size(), PhonesService::kMaxPhones);
    EXPECT_FALSE(addresses().contains("10.0.1.1"));
    EXPECT_EQ(refused.size(), 1) << "still announced";
}

TEST_F(PhonesServiceTest, TheSwitchIsOffUntilSwitchedOn) {
    EXPECT_FALSE(phones->onlyAllowed());
    // While the switch is off, an address that was never seen is let through; once it is on, only
    // allowed phones and this computer's loopback addresses are.
    EXPECT_TRUE(phones->allows("192.168.1.99"));
    phones->setOnlyAllowed(true);
    EXPECT_FALSE(phones->allows("192.168.1.99"));
    EXPECT_TRUE(phones->allows("127.0.0.1"));
    EXPECT_TRUE(phones->allows("::1"));
    EXPECT_FALSE(phones->allows("not an address"));
}

TEST_F(PhonesServiceTest, AllowRemoveAndForget) {
    QSignalSpy allowedChanged(phones.get(), &PhonesService::allowedChanged);
    phones->setOnlyAllowed(true);
    phones->observe(line(contract::statusCheckLine("192.168.1.23")));
    EXPECT_TRUE(phones->allow("::FFFF:192.168.1.23"));
    EXPECT_TRUE(phones->allows("192.168.1.23"));
    EXPECT_TRUE(phones->allow("fe80::1%wlan0")); // listed now
    EXPECT_EQ(phones->allowedAddresses(), (std::vector<std::string>{"192.168.1.23", "fe80::1"}));
    // The part after "%" is dropped when an address is stored and when it is looked up, so the
    // permission holds on another network interface.
    EXPECT_TRUE(phones->allows("fe80::1%eth0"));
    EXPECT_FALSE(phones->allow("127.0.0.1")) << "this computer needs no permission";
    EXPECT_FALSE(phones->allow("phone.local"));

    phones->forget("192.168.1.23");
    EXPECT_TRUE(addresses().contains("192.168.1.23")) << "an allowed phone is removed before it is forgotten";
    phones->remove("192.168.1.23");
    EXPECT_FALSE(phones->allows("192.168.1.23"));
    EXPECT_TRUE(addresses().contains("192.168.1.23"));
    phones->forget("192.168.1.23");
    EXPECT_EQ(addresses(), QStringList{"fe80::1"});
    // The two rejected allows and both calls to forget emit nothing.
    EXPECT_EQ(allowedChanged.size(), 4); // the switch, two allows, one removal
}

TEST_F(PhonesServiceTest, ARefusalMarksThePhoneAndIsAnnouncedWhenFresh) {
    QSignalSpy refused(phones.get(), &PhonesService::refused);
    phones->observe(line(contract::refusedLine(power("shutdown"), "192.168.1.99")));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), "192.168.1.99");
    EXPECT_EQ(refused.at(0).at(1).value<contract::PowerAction>(), contract::PowerAction::shutdown);
    const SeenPhone phone = phones->phones().at(0);
    EXPECT_EQ(phone.lastCommand, "shutdown");
    EXPECT_TRUE(phone.lastRefused);

    // The daemon's log read again at start: listed, not announced.
    phones->observe(line(contract::refusedLine(power("sleep"), "192.168.1.98"), Clock::now() - 5min));
    EXPECT_EQ(refused.size(), 1);
    EXPECT_TRUE(addresses().contains("192.168.1.98"));
}

TEST_F(PhonesServiceTest, EverythingIsKeptForTheNextStart) {
    phones->setSaveDelay(1h); // the last-seen data is written when the service goes
    // Cut to whole milliseconds so that the times can compare equal after being stored and read
    // back.
    const Clock::time_point t0 = std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now() - 1h);
    phones->observe(line(contract::deviceConnectedLine("192.168.1.23", "2.2.0"), t0));
    phones->observe(line(contract::refusedLine(power("sleep"), "192.168.1.99"), t0 + 1s));
    phones->setOnlyAllowed(true);
    phones->allow("192.168.1.23");
    phones->observe(line(contract::statusCheckLine("192.168.1.23"), t0 + 2s));
    const std::vector<SeenPhone> before = phones->phones();

    reopen();
    EXPECT_TRUE(phones->onlyAllowed());
    // Compares whole entries and their order, not just addresses, so last-seen times, versions and
    // refusals must survive too.
    EXPECT_EQ(phones->phones(), before);
    EXPECT_TRUE(phones->allows("192.168.1.23"));
    EXPECT_FALSE(phones->allows("192.168.1.99"));
}

TEST_F(PhonesServiceTest, DamagedStoredEntriesAreLeftOut) {
    ASSERT_TRUE(
        preferences->setString("phones_seen",
                               R"([{"address": "192.168.1.23", "allowed": true}, {"address": "nonsense"},
        {"address": "127.0.0.1"}, 7, {"address": "192.168.1.23"}, {"address": "FE80::1", "version": "1.0"}])"));
    ASSERT_TRUE(preferences->setBool("phones_only_allowed", true));
    // The old service is destroyed after the store was edited, so this also relies on a service
    // with nothing to save leaving the stored list alone.
    reopen();
    EXPECT_EQ(addresses().size(), 2);
    EXPECT_TRUE(phones->allows("192.168.1.23"));
    EXPECT_FALSE(phones->allows("fe80::1"));

    // Text that is not JSON gives an empty list, not a failure at start.
    ASSERT_TRUE(preferences->setString("phones_seen", "not json"));
    reopen();
    EXPECT_TRUE(addresses().isEmpty());
}

} // namespace
