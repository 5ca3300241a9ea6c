/*
 * Checks the message channel both sides of the bridge talk through. A sent message waits for the
 * event loop and is then given to the handler its channel has at that moment; the reply travels
 * back through the loop in the same way. The tests therefore spin the loop, with spinUntil or
 * await, before they look at results. A reply of nullopt means that no answer was given, which is
 * different from an empty answer.
 */
#include "platform/BinaryMessenger.h"
#include "tests/support/Async.h"

#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::spinUntil;

namespace {

// Keeps every reply a sender receives, in order.
struct Replies {
    QList<std::optional<QByteArray>> received;
    // The returned handler points to this object, so the object must stay in place until the last
    // reply has come.
    BinaryMessenger::ReplyHandler handler() {
        return [this](std::optional<QByteArray> reply) {
            received.append(std::move(reply));
        };
    }
};

} // namespace

TEST(BinaryMessenger, ChannelNamesAddTheSuffixAfterAPoint) {
    EXPECT_EQ(BinaryMessenger::channelName("api.method", ""), "halvane.bridge.api.method");
    EXPECT_EQ(BinaryMessenger::channelName("api.method", "beta"), "halvane.bridge.api.method.beta");
}

TEST(BinaryMessenger, DeliversLaterNeverInsideSendOrReply) {
    BinaryMessenger messenger;
    bool insideSend = false;
    bool insideReply = false;
    // Both flags start at the failing value, so only a handler and a reply that really ran can
    // clear them.
    bool handlerRanInsideSend = true;
    bool replyArrivedInsideReply = true;
    messenger.setMessageHandler("echo", [&](const QByteArray& message, BinaryReply reply) {
        handlerRanInsideSend = insideSend;
        insideReply = true;
        reply(message);
        insideReply = false;
    });

    std::optional<QByteArray> received;
    insideSend = true;
    messenger.send("echo", "ping", [&](std::optional<QByteArray> reply) {
        replyArrivedInsideReply = insideReply;
        received = reply;
    });
    insideSend = false;

    ASSERT_TRUE(spinUntil([&] { return received.has_value(); }));
    EXPECT_EQ(*received, "ping");
    EXPECT_FALSE(handlerRanInsideSend);
    EXPECT_FALSE(replyArrivedInsideReply);
}

TEST(BinaryMessenger, KeepsTheOrderOfMessagesAndReplies) {
    BinaryMessenger messenger;
    QStringList handled;
    // The channel is captured by value because the loop variable is gone when the handler runs.
    for (const QString channel : {"a", "b"})
        messenger.setMessageHandler(channel, [&, channel](const QByteArray& message, BinaryReply reply) {
            handled << channel + ":" + QString::fromUtf8(message);
            reply(message);
        });

    Replies replies;
    for (int i = 0; i < 6; ++i)
        messenger.send(i % 2 ? "a" : "b", QByteArray::number(i), replies.handler());
    ASSERT_TRUE(spinUntil([&] { return replies.received.size() == 6; }));

    // Even numbers go to b and odd ones to a: order holds across channels, not just within one.
    EXPECT_EQ(handled, QStringList({"b:0", "a:1", "b:2", "a:3", "b:4", "a:5"}));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(replies.received[i], QByteArray::number(i));
}

TEST(BinaryMessenger, ChannelWithoutHandlerAnswersWithNoReply) {
    BinaryMessenger messenger;
    messenger.setMessageHandler("other", [](const QByteArray&, BinaryReply reply) { reply("x"); });
    EXPECT_EQ(await(messenger.send("missing", "ping")), std::nullopt);
    EXPECT_EQ(await(messenger.send("other", "ping")), QByteArray("x"));
}

TEST(BinaryMessenger, EmptyHandlerRemovesAndNewHandlerReplaces) {
    BinaryMessenger messenger;
    messenger.setMessageHandler("c", [](const QByteArray&, BinaryReply reply) { reply("first"); });
    messenger.setMessageHandler("c", [](const QByteArray&, BinaryReply reply) { reply("second"); });
    EXPECT_EQ(await(messenger.send("c", {})), QByteArray("second"));

    messenger.setMessageHandler("c", nullptr);
    EXPECT_FALSE(messenger.hasMessageHandler("c"));
    EXPECT_EQ(await(messenger.send("c", {})), std::nullopt);
}

TEST(BinaryMessenger, MessageAlreadyQueuedMeetsTheHandlerInPlaceOnDelivery) {
    BinaryMessenger messenger;
    messenger.setMessageHandler("c", [](const QByteArray&, BinaryReply reply) { reply("old"); });
    Replies replies;
    messenger.send("c", {}, replies.handler());
    // The message was queued while "old" was in place, but the handler is looked up on delivery,
    // so the answer is nullopt.
    messenger.setMessageHandler("c", nullptr);
    ASSERT_TRUE(spinUntil([&] { return replies.received.size() == 1; }));
    EXPECT_EQ(replies.received[0], std::nullopt);
}

TEST(BinaryMessenger, HandlerMayAnswerLaterAndOnlyOnce) {
    BinaryMessenger messenger;
    std::optional<BinaryReply> pending;
    // Keeps the reply beyond the handler's return, so the message stays open until the test
    // answers it.
    messenger.setMessageHandler("slow", [&](const QByteArray&, BinaryReply reply) { pending = reply; });

    Replies replies;
    messenger.send("slow", "ping", replies.handler());
    ASSERT_TRUE(spinUntil([&] { return pending.has_value(); }));
    // There is no event to wait for here, so the loop runs for 20 ms to let a wrong early reply
    // show up.
    QTest::qWait(20);
    EXPECT_TRUE(replies.received.isEmpty());

    (*pending)("late");
    (*pending)("again");
    // Dropping a reply that was already used must not add a nullopt after "late".
    pending.reset();
    ASSERT_TRUE(spinUntil([&] { return !replies.received.isEmpty(); }));
    QTest::qWait(20);
    EXPECT_EQ(replies.received, QList<std::optional<QByteArray>>({QByteArray("late")}));
}

TEST(BinaryMessenger, UnansweredMessageGetsNoReplyWhenTheHandlerDropsIt) {
    BinaryMessenger messenger;
    // The reply object dies unused with the handler call, and that alone completes the send with
    // nullopt; otherwise the sender would wait for ever.
    messenger.setMessageHandler("forgetful", [](const QByteArray&, BinaryReply) {});
    EXPECT_EQ(await(messenger.send("forgetful", "ping")), std::nullopt);
}

TEST(BinaryMessenger, HandlerMayRemoveItselfWhileRunning) {
    BinaryMessenger messenger;
    const QByteArray answer = "still here";
    messenger.setMessageHandler("once", [&messenger, answer](const QByteArray&, BinaryReply reply) {
        // Removes the handler that is running. Its captured answer is read afterwards, so the
        // messenger must keep the callable alive until it returns.
        messenger.setMessageHandler("once", nullptr);
        reply(answer);
    });
    EXPECT_EQ(await(messenger.send("once", {})), answer);
    EXPECT_EQ(await(messenger.send("once", {})), std::nullopt);
}
