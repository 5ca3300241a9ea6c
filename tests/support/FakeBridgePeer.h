#pragma once

#include "platform/BinaryMessenger.h"
#include "platform/MessageValue.h"
#include "platform/StandardMessageCodec.h"

#include <QHash>
#include <QList>

namespace halvane::test {

// The other side of the bridge: answers each channel it is given with a fixed reply and keeps
// the decoded requests. Removes its handlers when it goes away.
class FakeBridgePeer {
public:
    explicit FakeBridgePeer(BinaryMessenger& messenger)
        : _messenger(messenger) {}
    ~FakeBridgePeer() {
        for (const QString& channel : _requests.keys())
            _messenger.setMessageHandler(channel, nullptr);
    }

    // Replies with `reply` encoded, e.g. [null], [true] or [code, message, details].
    void answer(const QString& channel, const MessageValue& reply) {
        answerBytes(channel, _codec.encode(reply));
    }

    // Replies with these bytes exactly, or with the absent reply.
    void answerBytes(const QString& channel, std::optional<QByteArray> reply) {
        _requests[channel];
        _messenger.setMessageHandler(channel, [this, channel, reply](const QByteArray& message,
                                                                     BinaryReply answer) {
            _requests[channel].append(_codec.decode(message).valueOr(MessageValue("<undecodable request>")));
            answer(reply);
        });
    }

    QList<MessageValue> requests(const QString& channel) const { return _requests.value(channel); }

private:
    BinaryMessenger& _messenger;
    StandardMessageCodec _codec;
    QHash<QString, QList<MessageValue>> _requests;
};

} // namespace halvane::test
