// Dock visibility and the end of the process end to end: the application's client over the
// messenger to the host's handler set and HostAppLifecycleApi.
#include "app/generated/macos_native_api.g.h"
#include "host/AppDelegate.h"
#include "host/HostAppLifecycleApi.h"
#include "host/bridge/AppLifecycleApiSetup.h"
#include "tests/host/support/FakeHostApplication.h"
#include "tests/support/Async.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::spinUntil;
using host::ActivationPolicy;
using host::AppDelegate;

namespace {

// Builds the whole path in one process: client sends through messenger, whose handlers call impl,
// which acts on the recorded application and the stored preferences.
class AppLifecycle : public testing::Test {
protected:
    AppLifecycle() {
        AppDelegate::allowTermination = false;
        host::AppLifecycleApiSetup::setUp(messenger, &impl);
    }
    ~AppLifecycle() override { AppDelegate::allowTermination = false; }

    // Empty as long as nothing has been stored, so a test can tell an unwritten preference from a
    // stored false.
    std::optional<bool> shouldStartHidden() const { return preferences.getBool("shouldStartHidden"); }

    QTemporaryDir dir;
    QtPreferencesStore preferences{dir.filePath("host.ini")};
    halvane::test::FakeHostApplication application;
    // The order of the members matters. impl uses the two objects above it, and messenger, which
    // passes calls on to impl, is destroyed before it.
    host::HostAppLifecycleApi impl{application, preferences};
    BinaryMessenger messenger;
    AppLifecycleApi client{messenger};
};

} // namespace

TEST_F(AppLifecycle, DockIconFollowsTheWindowAndHidingMakesLaunchesHidden) {
    await(client.hideFromDock());
    EXPECT_EQ(application.policy, ActivationPolicy::accessory);
    EXPECT_EQ(shouldStartHidden(), true);

    await(client.showInDock());
    EXPECT_EQ(application.policy, ActivationPolicy::regular);
    // Showing the icon again leaves the stored choice alone, so the next launch still starts
    // hidden.
    EXPECT_EQ(shouldStartHidden(), true);
    EXPECT_FALSE(AppDelegate::allowTermination);
}

TEST_F(AppLifecycle, AllowTerminationGrantsQuitsAndClearsTheHiddenStart) {
    await(client.hideFromDock());
    await(client.allowTermination());
    EXPECT_TRUE(AppDelegate::allowTermination);
    EXPECT_EQ(shouldStartHidden(), false);
    // The only recorded call comes from hiding: granting termination does not itself ask the
    // application to quit.
    EXPECT_EQ(application.calls, QStringList{"accessory"});
}

// A preference that cannot be written does not undo what the operation did: the window still
// leaves the Dock, termination is still allowed.
TEST_F(AppLifecycle, AnUnwritablePreferenceStillHidesAndAllows) {
    // Creates a directory with the name of the preferences file, so that the file cannot be
    // written.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("host.ini/taken")));
    EXPECT_NO_THROW(await(client.hideFromDock()));
    EXPECT_EQ(application.policy, ActivationPolicy::accessory);
    EXPECT_NO_THROW(await(client.allowTermination()));
    EXPECT_TRUE(AppDelegate::allowTermination);
}

TEST_F(AppLifecycle, TerminateAppRepliesBeforeItAsksToQuit) {
    bool replied = false;
    QStringList callsAtReply;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // named variable that outlives the suspended call.
    auto call = [&]() -> QCoro::Task<void> {
        co_await client.terminateApp();
        replied = true;
        // A copy taken at the moment of the reply. It is empty only if the quit had not been asked
        // for by then, which the final list could not show.
        callsAtReply = application.calls;
    };
    auto task = call();

    ASSERT_TRUE(spinUntil([&] { return application.calls.contains("terminate"); }));
    EXPECT_TRUE(replied);
    EXPECT_TRUE(callsAtReply.isEmpty());
    EXPECT_TRUE(AppDelegate::allowTermination);
    EXPECT_EQ(application.calls, QStringList{"terminate"});
}
