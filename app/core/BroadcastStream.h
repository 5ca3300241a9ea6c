#pragma once

#include "app/core/StreamChannel.h"

#include <QMetaObject>
#include <QObject>
#include <type_traits>
#include <utility>

// A stream of values for any number of listeners, without replay: a listener receives the values
// added after it started listening, each in a later turn of the event loop (never from inside
// `add`), as long as it still listens when the value arrives. Values arrive in the order they
// were added, also across streams of the same thread.
//
// A queued Qt signal cannot do this: Qt decides who receives a value when the signal is
// emitted, which is either at once or, when queued, in a later turn that also reaches listeners
// connected in between. Here each value remembers, when added, which listeners there are.
template <typename T> class BroadcastStream {
public:
    BroadcastStream() = default;
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;

    // `listener(const T&)` runs for each value added from now on, until the connection is cut or
    // `context` is destroyed. The stream, its listeners and their contexts share one thread.
    template <typename Listener>
    QMetaObject::Connection listen(const QObject* context, Listener listener) const {
        static_assert(std::is_invocable_v<Listener&, const T&>, "a listener takes the value");
        const quint64 number = _channel.numberNextListener();
        return QObject::connect(
            &_channel, &StreamChannel::delivered, context,
            [number, listener = std::move(listener)](quint64 last, const void* value) mutable {
                if (number <= last)
                    listener(*static_cast<const T*>(value));
            },
            Qt::DirectConnection);
    }
    // For as long as the stream lives.
    template <typename Listener> QMetaObject::Connection listen(Listener listener) const {
        return listen(&_channel, std::move(listener));
    }

    // Does nothing once the stream is closed.
    void add(T value) {
        if (_closed)
            return;
        StreamChannel* channel = &_channel;
        const quint64 last = channel->lastListener();
        QMetaObject::invokeMethod(
            channel, [channel, last, value = std::move(value)] { Q_EMIT channel->delivered(last, &value); },
            Qt::QueuedConnection);
    }

    // Values added before still arrive; later ones are dropped.
    void close() { _closed = true; }
    bool isClosed() const { return _closed; }

private:
    // Listening changes only who receives the values, not the stream.
    mutable StreamChannel _channel;
    bool _closed = false;
};
