/*
 * Plays the application's side of the reopen channel with a fake peer and checks how the host's
 * caller reads each kind of reply: success, a failure list, no handler or bytes that make no
 * sense. `reopen` turns the callback into a return value by running the event loop until it has
 * been called. The channel name with a suffix is tested apart.
 */
#include "host/bridge/AppReopenApi.h"
#include "platform/StandardMessageCodec.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/FakeBridgePeer.h"

#include <gtest/gtest.h>

using halvane::test::FakeBridgePeer;

namespace {

const QString reopenChannel = "halvane.bridge.halvane_desktop_app.AppReopenApi.onAppReopen";

// Returns nothing on success and the error otherwise. The callback writes to local variables, so
// the function must not return normally before the callback has run; it also checks that the
// callback does not run inside the call itself.
std::optional<BridgeError> reopen(host::AppReopenApi& api) {
    std::optional<BridgeError> result;
    bool completed = false;
    api.onAppReopen([&](std::optional<BridgeError> error) {
        result = std::move(error);
        completed = true;
    });
    EXPECT_FALSE(completed) << "completed inside the call";
    EXPECT_TRUE(halvane::test::spinUntil([&] { return completed; }));
    return result;
}

} // namespace

TEST(HostAppReopenApi, ReadsEveryReplyShape) {
    BinaryMessenger messenger;
    FakeBridgePeer application(messenger);
    host::AppReopenApi api(messenger);
    const BridgeError channelError("channel-error",
                                   "Unable to establish connection on channel: '" + reopenChannel + "'.", "");
    // A three-part list becomes code, message and details. In the third case the null message
    // turns into an empty one and the number 5 is dropped as details, which leaves just the code
    // "error". A reply that is missing, is no list or cannot be decoded gives the same channel
    // error.
    const struct {
        const char* what;
        std::optional<QByteArray> reply;
        std::optional<BridgeError> expected;
    } cases[] = {
        {"success", StandardMessageCodec().encode(MessageValue::List{}), std::nullopt},
        {"failure list", StandardMessageCodec().encode(MessageValue::list({"WINDOW", "no window", "why"})),
         BridgeError("WINDOW", "no window", "why")},
        {"null message, details not a string",
         StandardMessageCodec().encode(MessageValue::list({"error", nullptr, 5})), BridgeError("error")},
        {"no handler", std::nullopt, channelError},
        {"not a list", StandardMessageCodec().encode(true), channelError},
        {"undecodable", QByteArray("\x07\x09", 2), channelError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        application.answerBytes(reopenChannel, c.reply);
        EXPECT_EQ(reopen(api), c.expected);
    }
    // Each case sent exactly one request, with no retry after a failure.
    EXPECT_EQ(application.requests(reopenChannel).size(), std::size(cases));
    EXPECT_EQ(application.requests(reopenChannel).front(), MessageValue());
}

TEST(HostAppReopenApi, SuffixNamesTheChannel) {
    BinaryMessenger messenger;
    FakeBridgePeer application(messenger);
    // Only the suffixed channel gets an answer, so the bare interface has to end in a channel
    // error.
    application.answer(reopenChannel + ".beta", MessageValue::List{});
    host::AppReopenApi suffixed(messenger, "beta");
    host::AppReopenApi bare(messenger);
    EXPECT_EQ(reopen(suffixed), std::nullopt);
    ASSERT_TRUE(reopen(bare));
    EXPECT_EQ(reopen(bare)->code(), "channel-error");
}
