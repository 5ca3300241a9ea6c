/*
 * Sends encoded messages straight to the host's handlers and checks the raw replies, with no
 * generated client in between. The fake implementation records what reached it, so each test can
 * compare both ends: the reply on the wire and the call behind it. One table of operations drives
 * the tests that must hold for all of them. The last test replaces shutdown with a coroutine that
 * the test resumes by hand, to show that the reply waits for the operation.
 */
#include "host/bridge/AppLifecycleApiSetup.h"
#include "host/bridge/LaunchAtStartupApiSetup.h"
#include "host/bridge/PowerCommandsApiSetup.h"
#include "platform/BridgeError.h"
#include "platform/StandardMessageCodec.h"
#include "tests/host/bridge/FakeHostApis.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <system_error>

using halvane::test::await;

namespace {

const StandardMessageCodec codec;

// One row for each operation: the message to send, the text the fake records for it, and whether
// the reply carries a boolean or null.
struct Operation {
    QString channel; // Api.method
    MessageValue request;
    QString recorded;
    bool hasResult;
};

const Operation operations[] = {
    {"PowerCommandsApi.shutdown", nullptr, "shutdown", false},
    {"PowerCommandsApi.restart", nullptr, "restart", false},
    {"PowerCommandsApi.sleep", nullptr, "sleep", false},
    {"LaunchAtStartupApi.launchAtStartupIsEnabled", nullptr, "launchAtStartupIsEnabled", true},
    {"LaunchAtStartupApi.launchAtStartupSetEnabled", MessageValue::list({true}),
     "launchAtStartupSetEnabled(true)", false},
    {"LaunchAtStartupApi.checkAndConsumeLoginItemLaunch", nullptr, "checkAndConsumeLoginItemLaunch", true},
    {"LaunchAtStartupApi.markNextLaunchAsLoginItem", nullptr, "markNextLaunchAsLoginItem", false},
    {"AppLifecycleApi.allowTermination", nullptr, "allowTermination", false},
    {"AppLifecycleApi.terminateApp", nullptr, "terminateApp", false},
    {"AppLifecycleApi.showInDock", nullptr, "showInDock", false},
    {"AppLifecycleApi.hideFromDock", nullptr, "hideFromDock", false},
};

// Builds the full channel name. "AppLifecycleApi.showInDock" with the suffix "beta" gives
// "halvane.bridge.halvane_desktop_app.AppLifecycleApi.showInDock.beta"; without a suffix the last
// dot is left out too.
QString channel(const QString& apiAndMethod, const QString& suffix = {}) {
    return "halvane.bridge.halvane_desktop_app." + apiAndMethod + (suffix.isEmpty() ? "" : "." + suffix);
}

class HostApiSetup : public testing::Test {
protected:
    // Registers the same object for all three interfaces. A null pointer removes the handlers of
    // the given suffix instead.
    void setUpAll(FakeHostApis* apis, const QString& suffix = {}) {
        host::PowerCommandsApiSetup::setUp(messenger, apis, suffix);
        host::LaunchAtStartupApiSetup::setUp(messenger, apis, suffix);
        host::AppLifecycleApiSetup::setUp(messenger, apis, suffix);
    }

    // Takes raw bytes, so a test can send a request that is not a valid message. A missing or
    // unreadable reply becomes a plain string, which cannot equal the lists the tests expect and
    // shows the reason when a check fails.
    MessageValue call(const QString& name, const QByteArray& request) {
        const auto reply = await(messenger.send(name, request));
        return reply ? codec.decode(*reply).valueOr("undecodable") : "no reply";
    }
    MessageValue call(const QString& name, const MessageValue& request) {
        return call(name, codec.encode(request));
    }

    BinaryMessenger messenger;
    FakeHostApis apis;
};

} // namespace

TEST_F(HostApiSetup, EveryOperationReachesTheImplementationAndAnswersItsResult) {
    setUpAll(&apis);
    // Both values are tried, so a handler that always answered the same boolean would be caught.
    for (const bool enabled : {false, true}) {
        apis.enabled = enabled;
        for (const Operation& operation : operations) {
            SCOPED_TRACE(operation.channel.toStdString());
            apis.calls.clear();
            const MessageValue result = operation.hasResult ? MessageValue(enabled) : MessageValue();
            // A success is a list with one element: the boolean for a query, null for an operation
            // without a result.
            EXPECT_EQ(call(channel(operation.channel), operation.request), MessageValue::list({result}));
            EXPECT_EQ(apis.calls, QStringList{operation.recorded});
        }
    }
}

TEST_F(HostApiSetup, SuffixNamesEveryChannelAndNoneRemovesThem) {
    setUpAll(&apis, "beta");
    for (const Operation& operation : operations) {
        // The suffixed channel exists and the bare one does not, so two hosts with different
        // suffixes could share a messenger.
        EXPECT_TRUE(messenger.hasMessageHandler(channel(operation.channel, "beta")));
        EXPECT_FALSE(messenger.hasMessageHandler(channel(operation.channel)));
    }
    // The same suffix is needed to remove the handlers, since it is part of the channel name.
    setUpAll(nullptr, "beta");
    for (const Operation& operation : operations)
        EXPECT_FALSE(messenger.hasMessageHandler(channel(operation.channel, "beta")));
}

TEST_F(HostApiSetup, BridgeErrorOfTheImplementationReachesTheCaller) {
    setUpAll(&apis);
    // The error travels as a list of three: code, message and details. The length tells it apart
    // from a success, which has one element.
    apis.failure = std::make_exception_ptr(BridgeError("SCRIPT_ERROR", "Not authorised", nullptr));
    for (const Operation& operation : operations)
        EXPECT_EQ(call(channel(operation.channel), operation.request),
                  MessageValue::list({"SCRIPT_ERROR", "Not authorised", nullptr}));
}

TEST_F(HostApiSetup, SystemErrorTravelsAsTextTypeAndStack) {
    setUpAll(&apis);
    const std::system_error launchFailure(std::make_error_code(std::errc::no_such_file_or_directory),
                                          "pmset");
    apis.failure = std::make_exception_ptr(launchFailure);
    const MessageValue reply = call(channel("PowerCommandsApi.sleep"), MessageValue());
    ASSERT_TRUE(reply.asList());
    ASSERT_EQ(reply.asList()->size(), 3u);
    // Compared with `what()` and not with fixed text, since the standard library decides how the
    // prefix and the system's message are joined.
    EXPECT_EQ(reply.asList()->at(0), launchFailure.what());
    EXPECT_EQ(reply.asList()->at(1), "std::system_error");
    ASSERT_TRUE(reply.asList()->at(2).asString());
    EXPECT_TRUE(reply.asList()->at(2).asString()->startsWith("Stacktrace: [\""))
        << reply.toString().toStdString();
}

// The argument has to be a real boolean inside a list. The text "true", the number 1 and a boolean
// without its list are all refused, not converted.
TEST_F(HostApiSetup, SetEnabledWithoutABooleanIsAnsweredWithAFailure) {
    setUpAll(&apis);
    const QString name = channel("LaunchAtStartupApi.launchAtStartupSetEnabled");
    const struct {
        const char* what;
        QByteArray request;
    } cases[] = {
        {"null", codec.encode(nullptr)},
        {"empty list", codec.encode(MessageValue::List{})},
        {"string", codec.encode(MessageValue::list({"true"}))},
        {"integer", codec.encode(MessageValue::list({1}))},
        {"bare boolean", codec.encode(true)},
        {"undecodable", QByteArray("\x0c\x01", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageValue reply = call(name, c.request);
        ASSERT_TRUE(reply.asList());
        EXPECT_EQ(reply.asList()->size(), 3u);
        EXPECT_EQ(reply.asList()->at(0), "invalid-argument");
    }
    // None of the bad requests got as far as the implementation.
    EXPECT_TRUE(apis.calls.isEmpty());
    // A valid request on the same channel still works, so the refusals did not disturb the
    // handler.
    EXPECT_EQ(call(name, MessageValue::list({false})), MessageValue::list({nullptr}));
    EXPECT_EQ(apis.calls, QStringList{"launchAtStartupSetEnabled(false)"});
}

namespace {

// Leaves the awaiting coroutine's handle in `waiting` (QCoro copies awaitables, so the handle
// cannot stay inside).
struct Gate {
    // A reference, so every copy of the gate writes to the same place outside.
    std::coroutine_handle<>& waiting;
    // Never ready, so the coroutine always stops here and stays stopped until someone resumes the
    // stored handle.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { waiting = handle; }
    void await_resume() const noexcept {}
};

// A shutdown that finishes only when the test lets it, as one that waits for a script.
class WaitingPowerCommands : public FakeHostApis {
public:
    // One entry before the gate and one after it, so a test can see how far the coroutine has
    // come.
    QCoro::Task<void> shutdown() override {
        calls << "shutdown started";
        co_await Gate{waiting};
        calls << "shutdown done";
    }
    // Call this only while a shutdown is waiting at the gate, since resuming an empty handle is
    // undefined. The handle is cleared before the resume, so it cannot be used twice.
    void finish() { std::exchange(waiting, {}).resume(); }
    std::coroutine_handle<> waiting;
};

} // namespace

TEST_F(HostApiSetup, AsynchronousOperationAnswersWhenItIsDone) {
    WaitingPowerCommands waiting;
    host::PowerCommandsApiSetup::setUp(messenger, &waiting);
    std::optional<QByteArray> reply;
    bool replied = false;
    messenger.send(channel("PowerCommandsApi.shutdown"), codec.encode({}), [&](std::optional<QByteArray> r) {
        reply = r;
        replied = true;
    });
    // Waits until the coroutine has started; only then is there a handle for `finish()` to resume.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return !waiting.calls.isEmpty(); }));
    // Gives a reply sent too early time to arrive, so the check below means something.
    QTest::qWait(20);
    EXPECT_FALSE(replied);

    waiting.finish();
    // The reply comes only after the coroutine has run to its end, and it is the usual list with
    // one null.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return replied; }));
    EXPECT_EQ(waiting.calls, QStringList({"shutdown started", "shutdown done"}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(codec.decode(*reply), MessageValue::list({nullptr}));
}
