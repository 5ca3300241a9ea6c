/*
 * Gives the host's operations a common request and reply path. A handler passes the raw message to
 * answer, which decodes it, awaits the operation and encodes either a one-element result list or
 * the error list.
 */
#include "host/bridge/HostBridge.h"

#include "host/bridge/WrapError.h"

namespace {

// The parameters are taken by value because they must live in the coroutine while it is suspended;
// the operation's request reference points there too.
QCoro::Task<void> answer(host::BridgeOperation operation, QByteArray message, BinaryReply reply) {
    const MessageValue request = host::bridgeCodec().decode(message).valueOr(MessageValue());
    MessageValue response;
    try {
        // Inside the try, both a throw before the task exists and one from the task itself become
        // an error reply.
        MessageValue result = co_await operation(request);
        response = MessageValue::list({std::move(result)});
    } catch (...) {
        response = host::wrapError(std::current_exception());
    }
    reply(host::bridgeCodec().encode(response));
}

} // namespace

namespace host {

const StandardMessageCodec& bridgeCodec() {
    static const StandardMessageCodec codec;
    return codec;
}

QString bridgeChannelName(const QString& api, const QString& method, const QString& messageChannelSuffix) {
    return BinaryMessenger::channelName(QStringLiteral("halvane_desktop_app.%1.%2").arg(api, method),
                                        messageChannelSuffix);
}

void serveBridgeOperation(BinaryMessenger& binaryMessenger, const QString& channel,
                          BridgeOperation operation) {
    if (!operation) {
        binaryMessenger.setMessageHandler(channel, nullptr);
        return;
    }
    // Each request gets its own copy of the operation, so removing the handler leaves a running
    // one intact.
    binaryMessenger.setMessageHandler(channel, [operation](const QByteArray& message, BinaryReply reply) {
        // The task runs to its end on its own; dropping it here does not cancel it.
        answer(operation, message, std::move(reply));
    });
}

QCoro::Task<MessageValue> noResult(QCoro::Task<void> operation) {
    co_await std::move(operation);
    // The null value makes a finished void operation answer [null], which the list length tells
    // apart from an error.
    co_return MessageValue();
}

QCoro::Task<MessageValue> boolResult(QCoro::Task<bool> operation) {
    co_return MessageValue(co_await std::move(operation));
}

} // namespace host
