/*
 * Asks the host for the navigation mode over a binary message channel and turns the reply into an
 * enum value or a thrown BridgeError. The reply is judged in stages: first whether it is a list,
 * then by its length, then by the type and range of its first entry.
 */
#include "foundation/services/NavigationModeApi.h"

#include "platform/BridgeError.h"
#include "platform/StandardMessageCodec.h"

NavigationModeApi::NavigationModeApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix)
    : _binaryMessenger(binaryMessenger)
    , _messageChannelSuffix(std::move(messageChannelSuffix)) {}

QCoro::Task<NavigationMode> NavigationModeApi::getNavigationMode() {
    // Built on the first call and shared by later ones.
    static const StandardMessageCodec codec(StandardMessageCodec::IntegerForm::always64, {kModeTypeCode});
    const QString channel = BinaryMessenger::channelName(
        QStringLiteral("foundation.NavigationModeAPI.getNavigationMode"), _messageChannelSuffix);

    const std::optional<QByteArray> reply =
        co_await _binaryMessenger.send(channel, codec.encode(MessageValue()));
    // No reply and an undecodable one both become a default value, so the list check below treats
    // them alike.
    const MessageValue decoded = reply ? codec.decode(*reply).valueOr(MessageValue()) : MessageValue();
    const MessageValue::List* list = decoded.asList();
    if (!list)
        throw BridgeError(QStringLiteral("channel-error"),
                          QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel));
    // A result is a single entry; a longer list carries the host's error.
    if (list->size() > 1)
        throw BridgeError::fromList(*list);

    const MessageValue::Custom* custom = list->empty() ? nullptr : list->front().asCustom();
    const std::int64_t* index =
        custom && custom->code == kModeTypeCode && custom->value ? custom->value->asInt() : nullptr;
    // The null test must come first, and the range test before the cast, so that only indexes from
    // 0 to `gesture` become a mode.
    if (!index || *index < 0 || *index > int(NavigationMode::gesture))
        throw BridgeError(QStringLiteral("invalid-reply"),
                          QStringLiteral("Host platform returned %1 for a navigation mode.")
                              .arg(list->empty() ? QStringLiteral("nothing") : list->front().toString()));
    co_return NavigationMode(*index);
}
