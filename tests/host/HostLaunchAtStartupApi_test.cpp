// The login item end to end: the application's client over the messenger to the host's handler
// set and HostLaunchAtStartupApi, with the autostart entry in a temporary configuration folder.
#include "app/generated/macos_native_api.g.h"
#include "host/HostLaunchAtStartupApi.h"
#include "host/XdgAutostartLoginItem.h"
#include "host/bridge/LaunchAtStartupApiSetup.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;

namespace {

class LaunchAtStartup : public testing::Test {
protected:
    // Builds the implementation before its handlers are registered, because the handler set gets
    // only a raw pointer to it. The fixture owns it through `impl`. A null login item is allowed
    // and stands for a system without login items.
    void install(host::LoginItem* loginItem) {
        impl = std::make_unique<host::HostLaunchAtStartupApi>(loginItem, preferences);
        host::LaunchAtStartupApiSetup::setUp(messenger, impl.get());
    }

    // Runs the call to its end and hands back the error it threw, so a test can compare code and
    // message. Only BridgeError is caught; another exception type escapes and fails the test. If
    // nothing is thrown, the test is marked as failed and the placeholder keeps the return value
    // defined.
    template <typename T> static BridgeError failureOf(QCoro::Task<T> call) {
        try {
            await(std::move(call));
        } catch (const BridgeError& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return BridgeError("none");
    }

    // An empty result means the flag was never written, which the tests tell apart from a stored
    // false.
    std::optional<bool> shouldStartHidden() const { return preferences.getBool("shouldStartHidden"); }

    // Declared first, because the preferences and the autostart entry take their paths from it,
    // and so the folder is removed only after they are gone.
    QTemporaryDir dir;
    QtPreferencesStore preferences{dir.filePath("host.ini")};
    host::XdgAutostartLoginItem autostart{dir.filePath("config"), "/opt/halvane/Halvane Desktop"};
    BinaryMessenger messenger;
    std::unique_ptr<host::HostLaunchAtStartupApi> impl;
    LaunchAtStartupApi client{messenger};
};

} // namespace

TEST_F(LaunchAtStartup, EnablingRegistersTheItemAndMakesLaunchesHidden) {
    install(&autostart);
    EXPECT_FALSE(await(client.launchAtStartupIsEnabled()));
    EXPECT_FALSE(await(client.checkAndConsumeLoginItemLaunch()));

    await(client.launchAtStartupSetEnabled(true));
    EXPECT_TRUE(QFile::exists(autostart.entryPath()));
    EXPECT_EQ(shouldStartHidden(), true);
    EXPECT_TRUE(await(client.launchAtStartupIsEnabled()));
    EXPECT_TRUE(await(client.checkAndConsumeLoginItemLaunch()));
    // Asked twice on purpose: the first answer does not use the state up.
    EXPECT_TRUE(await(client.checkAndConsumeLoginItemLaunch()));

    await(client.launchAtStartupSetEnabled(false));
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    // Disabling stores an explicit false and does not remove the key.
    EXPECT_EQ(shouldStartHidden(), false);
    EXPECT_FALSE(await(client.launchAtStartupIsEnabled()));
}

TEST_F(LaunchAtStartup, RefusedRegistrationIsTheSystemErrorAndLeavesTheHiddenStartAlone) {
    // A plain file takes the place of the configuration folder, so no folder can be made below it
    // and the registration has to fail.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    install(&autostart);

    const BridgeError error = failureOf(client.launchAtStartupSetEnabled(true));
    EXPECT_TRUE(error.code().startsWith(dir.filePath("config"))) << error.code().toStdString();
    EXPECT_EQ(error.message(), "std::system_error");
    EXPECT_EQ(shouldStartHidden(), std::nullopt);
    EXPECT_FALSE(await(client.checkAndConsumeLoginItemLaunch()));
}

// The entry is made or removed all the same when the hidden-start flag cannot be kept: the call
// must not report a failure for an entry that exists.
TEST_F(LaunchAtStartup, AnUnwritablePreferenceDoesNotFailTheEntry) {
    // This makes host.ini a directory, so the preferences have no file they can write to.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("host.ini/taken")));
    install(&autostart);
    EXPECT_NO_THROW(await(client.launchAtStartupSetEnabled(true)));
    EXPECT_TRUE(QFile::exists(autostart.entryPath()));
    EXPECT_NO_THROW(await(client.launchAtStartupSetEnabled(false)));
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
}

TEST_F(LaunchAtStartup, SystemWithoutLoginItemsIsUnsupportedButTheLaunchCheckAnswersFalse) {
    install(nullptr);
    const BridgeError unsupported("UNSUPPORTED", "Requires macOS 13+");
    EXPECT_EQ(failureOf(client.launchAtStartupIsEnabled()), unsupported);
    EXPECT_EQ(failureOf(client.launchAtStartupSetEnabled(true)), unsupported);
    EXPECT_EQ(shouldStartHidden(), std::nullopt);
    // The launch check needs no login item, so a null one still gives an answer and not an error.
    EXPECT_FALSE(await(client.checkAndConsumeLoginItemLaunch()));
}

TEST_F(LaunchAtStartup, MarkingTheNextLaunchChangesNothing) {
    install(&autostart);
    await(client.markNextLaunchAsLoginItem());
    EXPECT_FALSE(QFile::exists(autostart.entryPath()));
    EXPECT_EQ(shouldStartHidden(), std::nullopt);
}
