/*
 * Runs the Announcer against a scripted DNS-SD service and checks what it registers, what it logs
 * and when it tries again. The four fake functions stand in for the library's and share one
 * FakeDnsSd through the global pointer fake. The announcer's call to fakeRegister records the
 * arguments and opens a pipe; the test waits on the counters, then answer() writes a byte, and
 * fakeProcessResult turns that into a call of the registered callback. A test must therefore see
 * the registration counted before it answers. The log lines are read back from a console file in a
 * temporary directory.
 */
#include "contract/Discovery.h"
#include "server/discovery/Announcer.h"
#include "server/logging/Logger.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/TempDir.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

using halvane::test::logMessages;
using halvane::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

using namespace std::chrono_literals;

// A DNS-SD service in this process: registrations fail or succeed as the test says, and each
// answer arrives through the registration's socket, as the real library delivers it.
struct FakeDnsSd {
    struct Reply {
        DNSServiceErrorType error = kDNSServiceErr_NoError;
        std::string name;
    };

    std::mutex mutex;
    std::condition_variable changed;
    // Synchronous failures of the next registrations, in order.
    std::vector<DNSServiceErrorType> refusals;
    // Registrations wait here while held.
    bool hold = false;
    // Registrations begun, held or not.
    int attempts = 0;
    // Counts refused calls as well as accepted ones, but a held call only after its release.
    int registrations = 0;
    int deallocations = 0;
    std::string name, type, txt;
    uint16_t port = 0;
    DNSServiceRegisterReply callback = nullptr;
    void* context = nullptr;
    // The read end is handed out as the registration's socket, the write end belongs to answer().
    // Only one pair is kept, so a registration has to be deallocated before the next one opens its
    // pipe.
    int pipe[2] = {-1, -1};
    Reply reply;

    // Sends the answer to the registration under way.
    void answer(Reply next) {
        std::lock_guard lock(mutex);
        reply = std::move(next);
        // The reply is stored before the byte makes the socket readable, so the reader finds the
        // new one. One byte stands for one answer.
        [[maybe_unused]] auto written = ::write(pipe[1], "x", 1);
    }

    template <typename Pred> bool waitUntil(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, pred);
    }
};

FakeDnsSd* fake = nullptr;

DNSServiceErrorType fakeRegister(DNSServiceRef* ref, DNSServiceFlags, uint32_t, const char* name,
                                 const char* type, const char*, const char*, uint16_t port,
                                 uint16_t txtLength, const void* txt, DNSServiceRegisterReply callback,
                                 void* context) {
    std::unique_lock lock(fake->mutex);
    ++fake->attempts;
    // Signalled before the hold, so that a test can tell a call has arrived while it is still
    // stuck.
    fake->changed.notify_all();
    fake->changed.wait(lock, [] { return !fake->hold; });
    // From here the mutex stays locked until return. A test that sees the new count therefore also
    // finds the arguments recorded and the pipe open.
    ++fake->registrations;
    fake->changed.notify_all();
    // A refusal returns before anything is recorded or opened, so name keeps the last accepted
    // value and there is no pipe to close.
    if (!fake->refusals.empty()) {
        DNSServiceErrorType refusal = fake->refusals.front();
        fake->refusals.erase(fake->refusals.begin());
        return refusal;
    }
    fake->name = name;
    fake->type = type;
    fake->port = ntohs(port);
    fake->txt.assign(static_cast<const char*>(txt), txtLength);
    fake->callback = callback;
    fake->context = context;
    if (::pipe(fake->pipe) != 0)
        return kDNSServiceErr_NoMemory;
    *ref = reinterpret_cast<DNSServiceRef>(fake);
    return kDNSServiceErr_NoError;
}

int fakeSocketOf(DNSServiceRef) {
    return fake->pipe[0];
}

DNSServiceErrorType fakeProcessResult(DNSServiceRef ref) {
    char byte;
    [[maybe_unused]] auto got = ::read(fake->pipe[0], &byte, 1);
    FakeDnsSd::Reply reply;
    {
        // Only the copy is made under the lock. The callback runs without it, so code called from
        // there can lock the mutex again.
        std::lock_guard lock(fake->mutex);
        reply = fake->reply;
    }
    fake->callback(ref, 0, reply.error, reply.name.c_str(), fake->type.c_str(), "local.", fake->context);
    return kDNSServiceErr_NoError;
}

void fakeDeallocate(DNSServiceRef) {
    std::lock_guard lock(fake->mutex);
    ::close(fake->pipe[0]);
    ::close(fake->pipe[1]);
    ++fake->deallocations;
    fake->changed.notify_all();
}

class AnnouncerTest : public testing::Test {
protected:
    void SetUp() override {
        fake = &dnsSd;
        console = ::open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both outputs go to the same file and no log file is opened, so lines() sees warnings and
        // ordinary lines in one order.
        logger = std::make_unique<logging::Logger>(logging::Environment{}, console, console);
    }
    void TearDown() override {
        ::close(console);
        fake = nullptr;
    }

    discovery::Announcer::Options fakeOptions() {
        return {.retryInterval = 10ms,
                .functions = discovery::DnsSdFunctions{&fakeRegister, &fakeSocketOf, &fakeProcessResult,
                                                       &fakeDeallocate}};
    }
    static discovery::Announcer::Service service() {
        return {.name = "Halvane on studio",
                .port = 9000,
                .txt =
                    contract::txtRecordData(contract::commandServiceTxt("2.2.0", contract::kStandaloneMode))};
    }
    std::vector<std::string> lines() const { return logMessages(dir.read("console.txt")); }
    bool waitForLines(std::size_t count) const {
        // Polls, since a write to the file wakes nobody. It returns as soon as there are at least
        // count lines; the tests check the exact lines afterwards.
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms))
            if (lines().size() >= count)
                return true;
        return false;
    }

    FakeDnsSd dnsSd;
    TempDir dir;
    int console = -1;
    std::unique_ptr<logging::Logger> logger;
};

TEST_F(AnnouncerTest, RegistersTheCommandServiceAndLogsTheNameInUse) {
    discovery::Announcer announcer(*logger, fakeOptions());
    announcer.start(service());
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.registrations == 1; }));
    EXPECT_EQ(dnsSd.name, "Halvane on studio");
    EXPECT_EQ(dnsSd.type, "_halvane._tcp");
    EXPECT_EQ(dnsSd.port, 9000);
    // In TXT data each entry follows a byte with its length: version=2.2.0 is 13 characters
    // (0x0d), mode=standalone is 15 (0x0f).
    EXPECT_EQ(dnsSd.txt, std::string("\x0dversion=2.2.0\x0fmode=standalone"));

    // Another computer of the same name: the DNS-SD service picked the next free one.
    dnsSd.answer({.name = "Halvane on studio (2)"});
    ASSERT_TRUE(waitForLines(1));
    EXPECT_THAT(lines(),
                ElementsAre(contract::announcedLine("Halvane on studio (2)", "_halvane._tcp", 9000)));

    announcer.stop();
    // Read without waiting, so stop() must have withdrawn the registration before it returns.
    EXPECT_EQ(dnsSd.deallocations, 1);
    EXPECT_EQ(dnsSd.registrations, 1);
}

TEST_F(AnnouncerTest, WithoutAServiceSaysSoOnceAndAnnouncesWhenOneComes) {
    dnsSd.refusals = {kDNSServiceErr_Unknown, kDNSServiceErr_Unknown, kDNSServiceErr_Unknown};
    discovery::Announcer announcer(*logger, fakeOptions());
    announcer.start(service());
    // Three refusals and the call that is accepted make four.
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.registrations == 4; }));
    dnsSd.answer({.name = "Halvane on studio"});
    ASSERT_TRUE(waitForLines(2));
    // Three refusals in a row give one line, not three.
    EXPECT_THAT(lines(), ElementsAre(contract::notAnnouncedLine("no DNS-SD service runs (error -65537)"),
                                     contract::announcedLine("Halvane on studio", "_halvane._tcp", 9000)));
}

TEST_F(AnnouncerTest, AServiceThatStopsIsToldAndAskedAgain) {
    discovery::Announcer announcer(*logger, fakeOptions());
    announcer.start(service());
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.registrations == 1; }));
    dnsSd.answer({.name = "Halvane on studio"});
    ASSERT_TRUE(waitForLines(1));

    // An error after success comes through the callback, not as a return value. The announcer has
    // to drop the old registration and register again, which is the one deallocation counted
    // below.
    dnsSd.answer({.error = kDNSServiceErr_Unknown, .name = ""});
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.registrations == 2; }));
    dnsSd.answer({.name = "Halvane on studio"});
    ASSERT_TRUE(waitForLines(3));
    EXPECT_THAT(lines(), ElementsAre(contract::announcedLine("Halvane on studio", "_halvane._tcp", 9000),
                                     contract::notAnnouncedLine("the DNS-SD service stopped (error -65537)"),
                                     contract::announcedLine("Halvane on studio", "_halvane._tcp", 9000)));
    EXPECT_EQ(dnsSd.deallocations, 1);
}

TEST_F(AnnouncerTest, ANameInUseIsAskedForAgainWithANumber) {
    // Avahi says so at once for a name its own daemon holds, later for another computer's.
    dnsSd.refusals = {kDNSServiceErr_NameConflict};
    discovery::Announcer announcer(*logger, fakeOptions());
    announcer.start(service());
    // The first call is refused by its return value, the second carries the number 2. Its conflict
    // then comes through the callback and leads to number 3. Neither conflict is logged.
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.registrations == 2; }));
    EXPECT_EQ(dnsSd.name, "Halvane on studio (2)");
    dnsSd.answer({.error = kDNSServiceErr_NameConflict, .name = ""});
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.registrations == 3; }));
    EXPECT_EQ(dnsSd.name, "Halvane on studio (3)");
    dnsSd.answer({.name = "Halvane on studio (3)"});
    ASSERT_TRUE(waitForLines(1));
    EXPECT_THAT(lines(),
                ElementsAre(contract::announcedLine("Halvane on studio (3)", "_halvane._tcp", 9000)));
}

TEST_F(AnnouncerTest, AMissingLibraryIsLoggedAndNothingElseHappens) {
    // With no functions given, the announcer has to load the library by name, and this one does
    // not exist.
    discovery::Announcer::Options options;
    options.library = "libhalvane-no-such-dns-sd.so.1";
    discovery::Announcer announcer(*logger, options);
    announcer.start(service());
    ASSERT_TRUE(waitForLines(1));
    announcer.stop();
    ASSERT_THAT(lines(), ElementsAre(HasSubstr("Not announced on the local network: no DNS-SD library (")));
    EXPECT_THAT(lines()[0], HasSubstr("libhalvane-no-such-dns-sd.so.1"));
}

TEST_F(AnnouncerTest, StopDoesNotWaitForAServiceThatHangs) {
    dnsSd.hold = true;
    {
        auto options = fakeOptions();
        options.stopWait = 20ms;
        discovery::Announcer announcer(*logger, options);
        announcer.start(service());
        // Waits on attempts, not registrations, because the latter rises only once the hold is
        // lifted.
        ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.attempts == 1; }));
        announcer.stop(); // returns although the registration is held
    }
    {
        std::lock_guard lock(dnsSd.mutex);
        dnsSd.hold = false;
        dnsSd.changed.notify_all();
    }
    // The abandoned thread finishes its registration, withdraws it and logs nothing.
    ASSERT_TRUE(dnsSd.waitUntil([&] { return dnsSd.deallocations == 1; }));
    // A line that must not come cannot be waited for, so the thread gets 20 ms in which to write
    // one.
    std::this_thread::sleep_for(20ms);
    EXPECT_THAT(lines(), IsEmpty());
}

} // namespace
