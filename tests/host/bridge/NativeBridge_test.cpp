// The two sides of the bridge together over one messenger: the application's clients and
// re-open handler against the host's handler sets and re-open client.
#include "app/generated/macos_native_api.g.h"
#include "app/services/command/CommandService.h"
#include "host/bridge/AppLifecycleApiSetup.h"
#include "host/bridge/AppReopenApi.h"
#include "host/bridge/LaunchAtStartupApiSetup.h"
#include "host/bridge/PowerCommandsApiSetup.h"
#include "tests/host/bridge/FakeHostApis.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <system_error>

using halvane::test::await;

namespace {

// Both sides share one messenger, so a call meets its handler only when both build the same
// channel name. One fake stands behind all three host APIs, which puts their calls into a single
// ordered list.
class NativeBridge : public testing::Test {
protected:
    // Passing null for apis takes the handlers off again.
    void installHost(FakeHostApis* apis, const QString& suffix = {}) {
        host::PowerCommandsApiSetup::setUp(messenger, apis, suffix);
        host::LaunchAtStartupApiSetup::setUp(messenger, apis, suffix);
        host::AppLifecycleApiSetup::setUp(messenger, apis, suffix);
    }

    // Waits for the task and hands back the BridgeError it ended with. Only that type is caught,
    // so another exception goes on to the test itself.
    template <typename T> BridgeError failureOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const BridgeError& error) {
            return error;
        }
        // Reached when the call succeeded. ADD_FAILURE does not return, so a placeholder error
        // follows, whose code "none" differs from the errors the tests expect.
        ADD_FAILURE() << "the call did not fail";
        return BridgeError("none");
    }

    BinaryMessenger messenger;
    FakeHostApis hostApis;
};

} // namespace

TEST_F(NativeBridge, ApplicationCallsReachTheHostAndGetItsAnswers) {
    installHost(&hostApis);
    PowerCommandsApi power(messenger);
    LaunchAtStartupApi launch(messenger);
    AppLifecycleApi lifecycle(messenger);

    await(power.shutdown());
    await(power.restart());
    await(power.sleep());
    // The same flag answers both queries below, so it is flipped between them to see a true and a
    // false come back over the bridge.
    hostApis.enabled = true;
    EXPECT_TRUE(await(launch.launchAtStartupIsEnabled()));
    hostApis.enabled = false;
    EXPECT_FALSE(await(launch.checkAndConsumeLoginItemLaunch()));
    await(launch.launchAtStartupSetEnabled(true));
    await(launch.launchAtStartupSetEnabled(false));
    await(launch.markNextLaunchAsLoginItem());
    await(lifecycle.showInDock());
    await(lifecycle.hideFromDock());
    await(lifecycle.allowTermination());
    await(lifecycle.terminateApp());

    // The fake writes the argument into its entry, so a bool turned round on the way would show
    // here, as would a call landing on the wrong operation.
    EXPECT_EQ(hostApis.calls,
              QStringList({"shutdown", "restart", "sleep", "launchAtStartupIsEnabled",
                           "checkAndConsumeLoginItemLaunch", "launchAtStartupSetEnabled(true)",
                           "launchAtStartupSetEnabled(false)", "markNextLaunchAsLoginItem", "showInDock",
                           "hideFromDock", "allowTermination", "terminateApp"}));
}

TEST_F(NativeBridge, HostFailuresReachTheApplicationAsBridgeErrors) {
    installHost(&hostApis);
    PowerCommandsApi power(messenger);
    LaunchAtStartupApi launch(messenger);

    hostApis.failure = std::make_exception_ptr(BridgeError("SCRIPT_ERROR", "Not authorised"));
    EXPECT_EQ(failureOf(power.shutdown()), BridgeError("SCRIPT_ERROR", "Not authorised"));
    hostApis.failure = std::make_exception_ptr(BridgeError("UNSUPPORTED", "Requires macOS 13+"));
    EXPECT_EQ(failureOf(launch.launchAtStartupIsEnabled()), BridgeError("UNSUPPORTED", "Requires macOS 13+"));

    // An exception of another type has no bridge code of its own, so its what() text becomes the
    // code, its type name the message and a stack trace the details.
    const std::system_error launchFailure(std::make_error_code(std::errc::permission_denied), "pmset");
    hostApis.failure = std::make_exception_ptr(launchFailure);
    const BridgeError error = failureOf(power.sleep());
    EXPECT_EQ(error.code(), launchFailure.what());
    EXPECT_EQ(error.message(), "std::system_error");
    ASSERT_TRUE(error.details().asString());
    EXPECT_TRUE(error.details().asString()->startsWith("Stacktrace: "));
}

TEST_F(NativeBridge, SuffixesMustMatchOnBothSides) {
    installHost(&hostApis, "beta");
    EXPECT_NO_THROW(await(PowerCommandsApi(messenger, "beta").sleep()));
    // The host listens on names ending in ".beta"; a client without a suffix, or with "gamma",
    // asks for a name that has no handler and gets channel-error.
    EXPECT_EQ(failureOf(PowerCommandsApi(messenger).sleep()).code(), "channel-error");
    EXPECT_EQ(failureOf(PowerCommandsApi(messenger, "gamma").sleep()).code(), "channel-error");
    EXPECT_EQ(hostApis.calls, QStringList{"sleep"});
}

TEST_F(NativeBridge, HostWithoutHandlersGivesChannelError) {
    installHost(&hostApis);
    // Installing real handlers first shows that null removes them rather than just adding none.
    installHost(nullptr);
    EXPECT_EQ(failureOf(AppLifecycleApi(messenger).showInDock()),
              BridgeError("channel-error",
                          "Unable to establish connection on channel: "
                          "\"halvane.bridge.halvane_desktop_app.AppLifecycleApi.showInDock\"."));
    EXPECT_TRUE(hostApis.calls.isEmpty());
}

namespace {

// The unqualified AppReopenApi is the application's listening side; host::AppReopenApi is the
// client that calls it.
class CountingReopen : public AppReopenApi {
public:
    void onAppReopen() override { ++calls; }
    int calls = 0;
};

std::optional<BridgeError> reopen(host::AppReopenApi& api) {
    // The outer optional tells whether the completion has run, the inner one whether it brought an
    // error. Success is thus a set outer holding nullopt, and a timeout comes back as the "no
    // completion" error.
    std::optional<std::optional<BridgeError>> result;
    api.onAppReopen([&](std::optional<BridgeError> error) { result = std::move(error); });
    EXPECT_TRUE(halvane::test::spinUntil([&] { return result.has_value(); }));
    return result.value_or(BridgeError("no completion"));
}

} // namespace

TEST_F(NativeBridge, HostReopenReachesTheApplicationOnceItListens) {
    host::AppReopenApi hostClient(messenger);
    const std::optional<BridgeError> early = reopen(hostClient);
    ASSERT_TRUE(early);
    // The re-open client puts the channel in single quotes, unlike the double quotes of the
    // application's clients.
    EXPECT_EQ(*early, BridgeError("channel-error",
                                  "Unable to establish connection on channel: "
                                  "'halvane.bridge.halvane_desktop_app.AppReopenApi.onAppReopen'.",
                                  ""));

    CountingReopen application;
    AppReopenApi::setUp(messenger, &application);
    EXPECT_EQ(reopen(hostClient), std::nullopt);
    EXPECT_EQ(application.calls, 1);
}

TEST_F(NativeBridge, CommandServiceDrivesTheHostsPowerCommands) {
    installHost(&hostApis);
    halvane::test::RecordingLogger logger;
    CommandService service(logger, messenger);

    EXPECT_TRUE(await(service.executeSleep()));
    // A host failure comes out of the service as false plus a log line, not as an exception.
    hostApis.failure = std::make_exception_ptr(BridgeError("SCRIPT_ERROR", "Not authorised"));
    EXPECT_FALSE(await(service.executeShutdown()));

    EXPECT_EQ(hostApis.calls, QStringList({"sleep", "shutdown"}));
    EXPECT_EQ(logger.messages(),
              QStringList({"😴 Executing SLEEP", "⏻ Executing SHUTDOWN",
                           "❌ Error executing shutdown: BridgeError(SCRIPT_ERROR, Not authorised, null)"}));
}
