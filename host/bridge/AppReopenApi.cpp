/*
 * Sends the re-open message to the application and turns its raw reply into an optional error. The
 * reply list tells success from failure by its length, and a reply that is no list counts as a
 * missing connection.
 */
#include "host/bridge/AppReopenApi.h"

#include "host/bridge/HostBridge.h"

namespace {

std::optional<BridgeError> errorOf(const std::optional<QByteArray>& reply, const QString& channel) {
    // A missing reply and one that cannot be decoded both become the null value, so both end as
    // "channel-error" below.
    const MessageValue decoded =
        reply ? host::bridgeCodec().decode(*reply).valueOr(MessageValue()) : MessageValue();
    const MessageValue::List* list = decoded.asList();
    if (!list)
        return BridgeError(QStringLiteral("channel-error"),
                           QStringLiteral("Unable to establish connection on channel: '%1'.").arg(channel),
                           QString());
    // [null] or an empty list means success; a longer list such as [code, message, details] is an
    // error.
    if (list->size() <= 1)
        return std::nullopt;
    const BridgeError error = BridgeError::fromList(*list);
    // This side takes the details as an optional string.
    const QString* details = error.details().asString();
    return BridgeError(error.code(), error.message(), details ? MessageValue(*details) : MessageValue());
}

} // namespace

namespace host {

AppReopenApi::AppReopenApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix)
    : _binaryMessenger(binaryMessenger)
    , _messageChannelSuffix(std::move(messageChannelSuffix)) {}

void AppReopenApi::onAppReopen(Completion completion) {
    const QString channel = bridgeChannelName("AppReopenApi", "onAppReopen", _messageChannelSuffix);
    // The callback holds copies of the channel name and the completion and not `this`, so a reply
    // may arrive after this object is gone.
    _binaryMessenger.send(channel, bridgeCodec().encode({}),
                          [channel, completion = std::move(completion)](std::optional<QByteArray> reply) {
                              if (completion)
                                  completion(errorOf(reply, channel));
                          });
}

} // namespace host
