/*
 * Drives AppDelegate with a fake host application that records each call, and compares the
 * recorded lists to see what a quit, a launch or a re-open does. Quits are tested both by direct
 * calls with a reason and as real quit events. The outcome depends on state that earlier calls
 * leave behind: the static permission to terminate, an announced session end and the window of
 * time after a re-open. Tests therefore clear the recorded calls after preparing that state, and
 * spin the event loop until a timed state has passed.
 */
#include "app/generated/macos_native_api.g.h"
#include "host/AppDelegate.h"
#include "host/HostPowerCommandsApi.h"
#include "host/bridge/AppReopenApi.h"
#include "platform/PreferencesStore.h"
#include "tests/host/support/FakeHostApplication.h"
#include "tests/host/support/RecorderPrograms.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::FakeHostApplication;
using halvane::test::spinUntil;
using host::AppDelegate;
using Reason = AppDelegate::QuitReason;
using Reply = AppDelegate::TerminateReply;

namespace {

class AppDelegateTest : public testing::Test {
protected:
    // allowTermination is static, so a value left by one test would decide the quits of the next.
    // It is reset on both sides of a test.
    AppDelegateTest() { AppDelegate::allowTermination = false; }
    ~AppDelegateTest() override { AppDelegate::allowTermination = false; }

    std::unique_ptr<AppDelegate> makeDelegate(const QStringList& arguments = {}) {
        // Tests keep the delegate in a local variable, so it is gone before the fixture members it
        // was given are destroyed.
        return std::make_unique<AppDelegate>(application, preferences, arguments);
    }

    // A quit request as the application receives it; true when the event was accepted.
    static bool sendQuitRequest() {
        // An event starts out accepted, so false from isAccepted() means that the request was
        // refused on its way. sendEvent delivers before it returns, so the answer can be read at
        // once.
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        return quit.isAccepted();
    }

    QTemporaryDir dir;
    // Declared after dir, whose path it needs while it is being constructed.
    QtPreferencesStore preferences{dir.filePath("host.ini")};
    FakeHostApplication application;
};

// One row of the quit rules: the state before the request, the reason given, and the expected
// reply. hides tells whether a refused quit also takes the window and the Dock icon away.
struct QuitCase {
    const char* name;
    bool allowTermination;
    bool reopening;
    Reason reason;
    Reply reply;
    bool hides;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const QuitCase& c, std::ostream* out) {
    *out << c.name;
}

class QuitRules : public AppDelegateTest, public testing::WithParamInterface<QuitCase> {};

// The rows fix the order of the rules. Permission wins over a re-open in progress, a re-open wins
// over a shutdown, a session reason then ends the process, and what is left is a user's quit,
// which only hides. The rows that set two conditions at once are those that show which rule comes
// first.
const QuitCase quitCases[] = {
    {"AllowedByTheUser", true, false, Reason::none, Reply::terminateNow, false},
    {"AllowedWhileReopening", true, true, Reason::none, Reply::terminateNow, false},
    {"ReopeningRefusesEvenShutDown", false, true, Reason::shutDown, Reply::terminateCancel, false},
    {"ReopeningRefusesTheUser", false, true, Reason::none, Reply::terminateCancel, false},
    {"ShutDown", false, false, Reason::shutDown, Reply::terminateNow, false},
    {"Restart", false, false, Reason::restart, Reply::terminateNow, false},
    {"LogOut", false, false, Reason::logOut, Reply::terminateNow, false},
    {"SessionEnd", false, false, Reason::sessionEnd, Reply::terminateNow, false},
    {"UserQuitOnlyHides", false, false, Reason::none, Reply::terminateCancel, true},
};

} // namespace

TEST_P(QuitRules, FirstMatchingRuleAnswers) {
    const QuitCase& c = GetParam();
    auto delegate = makeDelegate();
    AppDelegate::allowTermination = c.allowTermination;
    if (c.reopening)
        delegate->applicationShouldHandleReopen(false);
    // Entering the re-open state records calls of its own, which must not be mixed up with those
    // of the quit.
    application.calls.clear();

    EXPECT_EQ(delegate->applicationShouldTerminate(c.reason), c.reply);
    EXPECT_EQ(application.calls, c.hides ? QStringList({"orderOut", "accessory"}) : QStringList());
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, QuitRules, testing::ValuesIn(quitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppDelegateTest, QuitEventFromTheUserHidesAndKeepsRunning) {
    auto delegate = makeDelegate();
    EXPECT_FALSE(sendQuitRequest());
    EXPECT_EQ(application.calls, QStringList({"orderOut", "accessory"}));
    EXPECT_FALSE(delegate->isTerminating());
}

TEST_F(AppDelegateTest, QuitEventAfterTheSessionEndAnnouncementEndsTheProcess) {
    auto delegate = makeDelegate();
    // The announcement by itself ends nothing. It makes the next quit request count as the
    // session's, where the same request in the test above only hides.
    delegate->sessionWillEnd();
    EXPECT_TRUE(sendQuitRequest());
    EXPECT_EQ(application.calls, QStringList{"terminateNow"});
    EXPECT_TRUE(delegate->isTerminating());
}

TEST_F(AppDelegateTest, QuitAfterACancelledLogOutOnlyHides) {
    auto delegate = makeDelegate();
    // A short grace period keeps the wait below brief. The announcement lapses once it is over,
    // and quits are then judged as the user's again.
    delegate->setSessionEndGrace(std::chrono::milliseconds(20));
    delegate->sessionWillEnd();
    ASSERT_TRUE(delegate->isSessionEnding());
    // No quit follows the announcement: the log-out was cancelled and the session goes on.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return !delegate->isSessionEnding(); }));
    EXPECT_FALSE(sendQuitRequest());
    EXPECT_EQ(application.calls, QStringList({"orderOut", "accessory"}));
    EXPECT_FALSE(delegate->isTerminating());
}

TEST_F(AppDelegateTest, ReopenAfterASessionEndAnnouncementMeansTheSessionGoesOn) {
    auto delegate = makeDelegate();
    delegate->sessionWillEnd();
    // A re-open withdraws the announcement at once, without waiting for the grace period.
    delegate->applicationShouldHandleReopen(false);
    EXPECT_FALSE(delegate->isSessionEnding());
    // Past the reopen window, which cancels every quit.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return !delegate->isReopening(); }));
    application.calls.clear();
    // Sent only after the re-open window has passed, so the refusal comes with hiding. Had the
    // announcement still counted, this quit would have ended the process.
    EXPECT_FALSE(sendQuitRequest());
    EXPECT_EQ(application.calls, QStringList({"orderOut", "accessory"}));
}

TEST_F(AppDelegateTest, TerminationSignalEndsTheProcessEvenRightAfterAReopen) {
    auto delegate = makeDelegate();
    delegate->applicationShouldHandleReopen(true);
    application.calls.clear();
    // Goes past the quit rules: a quit request at this point would be cancelled because of the
    // re-open.
    delegate->systemWillTerminate();
    EXPECT_EQ(application.calls, QStringList{"terminateNow"});
    EXPECT_TRUE(delegate->isTerminating());
}

TEST_F(AppDelegateTest, FailedShutdownLetsTheNextQuitRequestThrough) {
    halvane::test::RecorderPrograms programs;
    QtProcessRunner runner;
    // systemctl is replaced by a recorder program that exits with 1 and writes "denied", so the
    // test machine is not shut down and the command is sure to fail.
    host::HostPowerCommandsApi power(runner, host::SystemPrograms::linuxForm(programs.add(
                                                 "systemctl", {.exitCode = 1, .standardError = "denied"})));
    auto delegate = makeDelegate();

    EXPECT_THROW(halvane::test::await(power.shutdown()), BridgeError);
    // Nothing in this test grants termination or announces a session end, so the permission comes
    // from the shutdown call, and its failure does not take the permission back.
    EXPECT_TRUE(sendQuitRequest());
    EXPECT_EQ(application.calls, QStringList{"terminateNow"});
}

TEST_F(AppDelegateTest, ClosingTheLastWindowNeverQuits) {
    auto delegate = makeDelegate();
    EXPECT_FALSE(delegate->applicationShouldTerminateAfterLastWindowClosed());
    // Qt by default quits by itself when the last window closes, so the delegate's answer is not
    // enough and Qt's own switch has to be off too.
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
}

namespace {

struct HiddenStartCase {
    const char* name;
    QStringList arguments;
    // Empty means that nothing is stored, which is a different case from a stored false although
    // both start visibly.
    std::optional<bool> shouldStartHidden;
    bool hidden;
};

void PrintTo(const HiddenStartCase& c, std::ostream* out) {
    *out << c.name;
}

class HiddenStart : public AppDelegateTest, public testing::WithParamInterface<HiddenStartCase> {};

// The argument is enough whatever is stored: --minimized hides even beside a stored false. It has
// to match as a whole and in its exact case, so "--minimized=true" and "--Minimized" do not count.
const HiddenStartCase hiddenStartCases[] = {
    {"Minimized", {"--minimized"}, std::nullopt, true},
    {"MinimizedAmongOthers", {"--verbose", "--minimized"}, false, true},
    {"StoredDefault", {}, true, true},
    {"StoredFalse", {}, false, false},
    {"NothingStored", {}, std::nullopt, false},
    {"OnlyTheExactArgument", {"--minimized=true", "--Minimized", "minimized"}, std::nullopt, false},
};

} // namespace

TEST_P(HiddenStart, DecidesFromArgumentsAndTheStoredDefault) {
    const HiddenStartCase& c = GetParam();
    if (c.shouldStartHidden) {
        // Asserted, because after a failed write the test would go on to check a different case
        // from the one in its row.
        ASSERT_TRUE(preferences.setBool("shouldStartHidden", *c.shouldStartHidden));
    }
    // The delegate is a temporary that is gone after this statement; the calls stay readable
    // because the fixture owns the recorder.
    makeDelegate(c.arguments)->applicationDidFinishLaunching();
    EXPECT_EQ(application.calls, c.hidden ? QStringList({"accessory", "orderOut"}) : QStringList{"regular"});
}

INSTANTIATE_TEST_SUITE_P(AppDelegate, HiddenStart, testing::ValuesIn(hiddenStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The host's re-open client, watched: how often it was called and what each call completed with.
class WatchedReopenApi : public host::AppReopenApiProtocol {
public:
    explicit WatchedReopenApi(BinaryMessenger& messenger)
        : _api(messenger) {}

    // Counts the call first and forwards it to the real client; the result is added only when the
    // reply arrives. The time between the two lets a test see a call that is still waiting.
    void onAppReopen(Completion completion) override {
        ++calls;
        // The callback keeps a pointer to this object, so the object has to live until the reply
        // has come.
        _api.onAppReopen([this, completion](std::optional<BridgeError> error) {
            results.push_back(error);
            completion(error);
        });
    }

    int calls = 0;
    std::vector<std::optional<BridgeError>> results;

private:
    host::AppReopenApi _api;
};

class CountingReopenHandler : public ::AppReopenApi {
public:
    void onAppReopen() override { ++calls; }
    int calls = 0;
};

} // namespace

TEST_F(AppDelegateTest, ReopenBeforeTheApplicationListensShowsTheDockIconAndIgnoresTheFailure) {
    BinaryMessenger messenger;
    auto delegate = makeDelegate();
    auto watched = std::make_unique<WatchedReopenApi>(messenger);
    // Taken before the move, since the delegate owns the object from then on. It can be used as
    // long as the delegate keeps that object.
    WatchedReopenApi& api = *watched;
    delegate->setAppReopenApi(std::move(watched));

    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_EQ(application.calls, QStringList({"regular", "activate"}));
    EXPECT_TRUE(delegate->isReopening());
    // The Dock icon is back at once, but the message to the application is sent later, from the
    // event loop.
    EXPECT_EQ(api.calls, 0);

    ASSERT_TRUE(spinUntil([&] { return !api.results.empty(); }));
    ASSERT_TRUE(api.results.front());
    // No handler is registered on this messenger, so the message gets no answer and the client
    // turns that into a channel error.
    EXPECT_EQ(api.results.front()->code(), "channel-error");
    EXPECT_TRUE(spinUntil([&] { return !delegate->isReopening(); }));
    // Counted after the re-open window has passed, which shows that the failed call was not tried
    // again.
    EXPECT_EQ(api.calls, 1);
}

TEST_F(AppDelegateTest, ReopenReachesTheApplicationsHandlerAndRefusesQuitForOneSecond) {
    BinaryMessenger messenger;
    CountingReopenHandler handler;
    ::AppReopenApi::setUp(messenger, &handler);
    auto delegate = makeDelegate();
    delegate->setAppReopenApi(std::make_unique<host::AppReopenApi>(messenger));

    delegate->applicationShouldHandleReopen(true);
    // Within the re-open window a quit is refused without hiding: the list of calls below still
    // holds nothing but the re-open's own two.
    EXPECT_FALSE(sendQuitRequest());
    EXPECT_EQ(handler.calls, 0);
    EXPECT_TRUE(spinUntil([&] { return handler.calls == 1; }));
    EXPECT_EQ(application.calls, QStringList({"regular", "activate"}));

    ASSERT_TRUE(spinUntil([&] { return !delegate->isReopening(); }));
    // This quit is refused as well, but now as an ordinary user quit, so orderOut and accessory
    // join the list.
    EXPECT_FALSE(sendQuitRequest());
    EXPECT_EQ(application.calls, QStringList({"regular", "activate", "orderOut", "accessory"}));
    EXPECT_EQ(handler.calls, 1);
    ::AppReopenApi::setUp(messenger, nullptr);
}
