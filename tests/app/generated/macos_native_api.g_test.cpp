/*
 * Tests both directions of the generated bridge to the macOS host. For outgoing calls, a fake peer
 * on the same messenger answers by channel name, and the tests compare the requests it received
 * and the result or BridgeError that each reply shape produces. For incoming calls, the tests play
 * the host: they send an onAppReopen message and examine the reply written by the registered
 * handler. Channel names and the table of operations are shared, so the same checks run over all
 * listed client methods.
 */
#include "app/generated/macos_native_api.g.h"
#include "platform/BridgeError.h"
#include "platform/StandardMessageCodec.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/FakeBridgePeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using halvane::test::await;
using halvane::test::FakeBridgePeer;

namespace {

// Builds the full channel name: "PowerCommandsApi.sleep" with suffix "beta" gives
// "halvane.bridge.halvane_desktop_app.PowerCommandsApi.sleep.beta", and an empty suffix adds no
// trailing dot.
QString channel(const QString& apiAndMethod, const QString& suffix = {}) {
    return "halvane.bridge.halvane_desktop_app." + apiAndMethod + (suffix.isEmpty() ? "" : "." + suffix);
}

// The clients of one messenger; `call` runs an operation and drops its result.
struct Clients {
    explicit Clients(BinaryMessenger& messenger, const QString& suffix = {})
        : power(messenger, suffix)
        , launch(messenger, suffix)
        , lifecycle(messenger, suffix) {}
    PowerCommandsApi power;
    LaunchAtStartupApi launch;
    AppLifecycleApi lifecycle;
};

// One row of the operation table: where the call must go, what it must send, and how to make it. A
// null request stands for a method without arguments, while arguments travel as a list.
struct Operation {
    QString channel; // Api.method
    MessageValue request;
    std::function<QCoro::Task<void>(Clients&)> call;
};

// Gives boolean operations the same Task<void> type as the others so that they fit in
// Operation::call. The task is taken by value and so lives in this coroutine's frame until it
// completes; exceptions pass through the co_await unchanged.
template <typename T> QCoro::Task<void> dropResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

const std::vector<Operation>& hostOperations() {
    // Built once and shared by the tests; the rows hold no client, so they work with whichever
    // Clients object is passed to call.
    static const std::vector<Operation> operations{
        {"PowerCommandsApi.shutdown", nullptr,
         [](Clients& c) {
             return c.power.shutdown();
         }},
        {"PowerCommandsApi.restart", nullptr,
         [](Clients& c) {
             return c.power.restart();
         }},
        {"PowerCommandsApi.sleep", nullptr,
         [](Clients& c) {
             return c.power.sleep();
         }},
        {"LaunchAtStartupApi.launchAtStartupIsEnabled", nullptr,
         [](Clients& c) {
             return dropResult(c.launch.launchAtStartupIsEnabled());
         }},
        {"LaunchAtStartupApi.launchAtStartupSetEnabled", MessageValue::list({true}),
         [](Clients& c) {
             return c.launch.launchAtStartupSetEnabled(true);
         }},
        {"LaunchAtStartupApi.checkAndConsumeLoginItemLaunch", nullptr,
         [](Clients& c) {
             return dropResult(c.launch.checkAndConsumeLoginItemLaunch());
         }},
        {"LaunchAtStartupApi.markNextLaunchAsLoginItem", nullptr,
         [](Clients& c) {
             return c.launch.markNextLaunchAsLoginItem();
         }},
        {"AppLifecycleApi.allowTermination", nullptr,
         [](Clients& c) {
             return c.lifecycle.allowTermination();
         }},
        {"AppLifecycleApi.terminateApp", nullptr,
         [](Clients& c) {
             return c.lifecycle.terminateApp();
         }},
        {"AppLifecycleApi.showInDock", nullptr,
         [](Clients& c) {
             return c.lifecycle.showInDock();
         }},
        {"AppLifecycleApi.hideFromDock", nullptr,
         [](Clients& c) {
             return c.lifecycle.hideFromDock();
         }},
    };
    return operations;
}

// Turns an expected BridgeError into a value that can be compared. An exception of another type is
// not caught here and reaches the test; a call that succeeds is recorded as a failure, and the
// placeholder error returned then keeps the caller's comparison going.
template <typename T> BridgeError failureOf(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const BridgeError& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return BridgeError("none");
}

// The error a client reports when its channel gives no usable reply; the full channel name, suffix
// included, is part of the text.
BridgeError channelError(const QString& name) {
    return BridgeError("channel-error", "Unable to establish connection on channel: \"" + name + "\".");
}

class NativeApiClients : public testing::Test {
protected:
    // Declared first because host and clients are constructed from it; members are destroyed in
    // reverse order, so it also outlives them.
    BinaryMessenger messenger;
    FakeBridgePeer host{messenger};
    Clients clients{messenger};
};

} // namespace

TEST_F(NativeApiClients, EveryOperationSendsItsRequestOnItsOwnChannel) {
    // The first pass uses no suffix and the second uses "beta", so the same method must move to a
    // different channel.
    for (const auto& suffix : {QString(), QString("beta")}) {
        Clients suffixed(messenger, suffix);
        for (const Operation& operation : hostOperations()) {
            const QString name = channel(operation.channel, suffix);
            // A list holding false suits both kinds of operation: the boolean ones read it as
            // their result, and the void ones accept a one-element list as success.
            host.answer(name, MessageValue::list({false}));
            await(operation.call(suffixed));
            // Comparing the whole list of requests also catches a message that was sent twice.
            EXPECT_EQ(host.requests(name), QList<MessageValue>({operation.request})) << name.toStdString();
        }
    }
}

TEST_F(NativeApiClients, EveryOperationFailsWithChannelErrorWithoutAHost) {
    // No answer has been set for these channels, so the messenger yields no reply.
    for (const Operation& operation : hostOperations())
        EXPECT_EQ(failureOf(operation.call(clients)), channelError(channel(operation.channel)));
}

TEST_F(NativeApiClients, EveryOperationFailsWithTheHostsError) {
    for (const Operation& operation : hostOperations()) {
        // Three elements, code, message and details, mark a failure, where a success has at most
        // one.
        host.answer(channel(operation.channel),
                    MessageValue::list({"UNSUPPORTED", "Requires macOS 13+", nullptr}));
        EXPECT_EQ(failureOf(operation.call(clients)), BridgeError("UNSUPPORTED", "Requires macOS 13+"));
    }
}

TEST_F(NativeApiClients, VoidOperationReadsEveryReplyShape) {
    const QString name = channel("PowerCommandsApi.sleep");
    // Raw bytes are used as replies here so that the table can also hold a missing reply and bytes
    // that do not decode. An empty failure means the call must succeed. A list of two or more
    // elements is read as an error, with absent details left out; anything that is not a decodable
    // list becomes a channel error.
    const struct {
        const char* what;
        std::optional<QByteArray> reply;
        std::optional<BridgeError> failure;
    } cases[] = {
        {"success", StandardMessageCodec().encode(MessageValue::list({nullptr})), std::nullopt},
        {"empty list", StandardMessageCodec().encode(MessageValue::List{}), std::nullopt},
        {"failure list", StandardMessageCodec().encode(MessageValue::list({"SCRIPT_ERROR", "denied", "why"})),
         BridgeError("SCRIPT_ERROR", "denied", "why")},
        {"failure without message",
         StandardMessageCodec().encode(MessageValue::list({"E", nullptr, nullptr})), BridgeError("E")},
        {"two elements", StandardMessageCodec().encode(MessageValue::list({"E", "m"})),
         BridgeError("E", "m")},
        {"no reply", std::nullopt, channelError(name)},
        {"not a list", StandardMessageCodec().encode("ok"), channelError(name)},
        {"undecodable", QByteArray("\x0c\x05", 2), channelError(name)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the answer of the previous case on the same channel.
        host.answerBytes(name, c.reply);
        if (c.failure)
            EXPECT_EQ(failureOf(clients.power.sleep()), *c.failure);
        else
            EXPECT_NO_THROW(await(clients.power.sleep()));
    }
}

TEST_F(NativeApiClients, BooleanOperationReadsEveryReplyShape) {
    const QString name = channel("LaunchAtStartupApi.launchAtStartupIsEnabled");
    const BridgeError nullError("null-error", "Host platform returned null value for non-null return value.");
    // Exactly one of result and failure is set in each row. Unlike a void operation, this one
    // needs a value: an empty list or a null element is a null-error, and the integer 1 is
    // rejected instead of being converted to true.
    const struct {
        const char* what;
        MessageValue reply;
        std::optional<bool> result;
        std::optional<BridgeError> failure;
    } cases[] = {
        {"true", MessageValue::list({true}), true, std::nullopt},
        {"false", MessageValue::list({false}), false, std::nullopt},
        {"null", MessageValue::list({nullptr}), std::nullopt, nullError},
        {"empty list", MessageValue::List{}, std::nullopt, nullError},
        {"not a boolean", MessageValue::list({1}), std::nullopt,
         BridgeError("invalid-reply", "Host platform returned 1 for a boolean return value.")},
        {"failure list", MessageValue::list({"UNSUPPORTED", "Requires macOS 13+", nullptr}), std::nullopt,
         BridgeError("UNSUPPORTED", "Requires macOS 13+")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.answer(name, c.reply);
        if (c.failure)
            EXPECT_EQ(failureOf(clients.launch.launchAtStartupIsEnabled()), *c.failure);
        else
            EXPECT_EQ(await(clients.launch.launchAtStartupIsEnabled()), *c.result);
    }
}

TEST_F(NativeApiClients, CallsOutstandingAtOnceCompleteOnTheirOwn) {
    host.answer(channel("LaunchAtStartupApi.launchAtStartupIsEnabled"), MessageValue::list({true}));
    host.answer(channel("LaunchAtStartupApi.checkAndConsumeLoginItemLaunch"), MessageValue::list({false}));
    // Both calls are started before either is awaited, and they are awaited in reverse order. The
    // differing answers, true and false, would reveal replies that were swapped between the calls.
    auto first = clients.launch.launchAtStartupIsEnabled();
    auto second = clients.launch.checkAndConsumeLoginItemLaunch();
    EXPECT_FALSE(await(std::move(second)));
    EXPECT_TRUE(await(std::move(first)));
}

TEST_F(NativeApiClients, ClientMayGoAwayWhileItsCallIsOutstanding) {
    host.answer(channel("PowerCommandsApi.shutdown"), MessageValue::list({nullptr}));
    // The temporary client is destroyed at the end of this statement, while the task lives on; the
    // call must therefore not depend on its client once it has started.
    auto call = std::make_unique<PowerCommandsApi>(messenger)->shutdown();
    EXPECT_NO_THROW(await(std::move(call)));
}

namespace {

// Records re-opens; throws what it is given instead, once.
class RecordingReopenApi : public AppReopenApi {
public:
    void onAppReopen() override {
        ++calls;
        // The exchange empties toThrow before throwing, so one assignment causes one failure and
        // the next call succeeds. calls is raised first and therefore counts failed calls too.
        if (auto error = std::exchange(toThrow, nullptr))
            std::rethrow_exception(error);
    }
    int calls = 0;
    std::exception_ptr toThrow;
};

std::optional<QByteArray> reopenBytes(BinaryMessenger& messenger, const QString& suffix = {}) {
    return await(
        messenger.send(channel("AppReopenApi.onAppReopen", suffix), StandardMessageCodec().encode({})));
}

// Maps a missing reply and an undecodable one to distinct strings. A proper reply is a list, so
// neither string can be mistaken for one, and a mismatch names its cause.
MessageValue reopen(BinaryMessenger& messenger, const QString& suffix = {}) {
    const auto reply = reopenBytes(messenger, suffix);
    return reply ? StandardMessageCodec().decode(*reply).valueOr("undecodable") : "no reply";
}

} // namespace

TEST(AppReopenApiHandler, AnswersEmptyListOrTheFailureList) {
    BinaryMessenger messenger;
    RecordingReopenApi api;
    AppReopenApi::setUp(messenger, &api);

    // The handler must turn whatever is thrown into a reply. A BridgeError keeps its code, message
    // and details; another standard exception gets the code "error" and its what() text; a thrown
    // int has no text and gets a fixed message.
    const struct {
        const char* what;
        std::exception_ptr thrown;
        MessageValue reply;
    } cases[] = {
        {"success", nullptr, MessageValue::List{}},
        {"bridge error", std::make_exception_ptr(BridgeError("WINDOW", "no window", 3)),
         MessageValue::list({"WINDOW", "no window", 3})},
        {"foreign exception", std::make_exception_ptr(std::runtime_error("boom")),
         MessageValue::list({"error", "boom", nullptr})},
        {"not an exception", std::make_exception_ptr(42),
         MessageValue::list({"error", "unknown exception", nullptr})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.toThrow = c.thrown;
        // The object is shared by all cases, so the count is compared with its value just before
        // the call.
        const int before = api.calls;
        EXPECT_EQ(reopen(messenger), c.reply);
        EXPECT_EQ(api.calls, before + 1);
    }
}

TEST(AppReopenApiHandler, WritesIntegersInTheir64BitForm) {
    BinaryMessenger messenger;
    RecordingReopenApi api;
    AppReopenApi::setUp(messenger, &api);
    api.toThrow = std::make_exception_ptr(BridgeError("WINDOW", std::nullopt, 3));
    const StandardMessageCodec wide(StandardMessageCodec::IntegerForm::always64);
    // Compares raw reply bytes instead of decoded values, so the width in which the 3 was written
    // matters.
    EXPECT_EQ(reopenBytes(messenger), wide.encode(MessageValue::list({"WINDOW", nullptr, 3})));
}

TEST(AppReopenApiHandler, SetUpWithNoneRemovesAndSuffixNamesTheChannel) {
    BinaryMessenger messenger;
    RecordingReopenApi api;
    AppReopenApi::setUp(messenger, &api, "beta");
    // The handler is registered under "beta" alone, so the channel without a suffix has nobody to
    // answer.
    EXPECT_EQ(reopen(messenger), "no reply");
    EXPECT_EQ(reopen(messenger, "beta"), MessageValue::List{});

    AppReopenApi::setUp(messenger, nullptr, "beta");
    EXPECT_EQ(reopen(messenger, "beta"), "no reply");
    // Of the three messages sent, just the second met a registered handler.
    EXPECT_EQ(api.calls, 1);
}
