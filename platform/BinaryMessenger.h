#pragma once

#include "platform/BinaryReply.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Named binary channels between the host and the application library, in one process: one
// handler per channel. Every message reaches its handler later on the event loop, never inside
// send(), and every reply reaches its sender later again, never inside the handler's reply call.
// Work still queued when the messenger goes away is dropped; it lives as long as the engine.
class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    using MessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;
    // None: no handler was installed on the channel (or it did not answer).
    using ReplyHandler = std::function<void(std::optional<QByteArray> reply)>;

    // Ends in a point and starts the name of every channel of both sides.
    static constexpr const char* channelPrefix = "halvane.bridge.";

    // The prefix and `baseName`, then a point and `suffix` when the suffix is not empty.
    static QString channelName(const QString& baseName, const QString& suffix);

    explicit BinaryMessenger(QObject* parent = nullptr);

    // Replaces the channel's handler; an empty handler removes it.
    void setMessageHandler(const QString& channel, MessageHandler handler);
    bool hasMessageHandler(const QString& channel) const { return _handlers.contains(channel); }

    void send(const QString& channel, QByteArray message, ReplyHandler onReply);
    QCoro::Task<std::optional<QByteArray>> send(QString channel, QByteArray message);

private:
    void post(std::function<void()> work);
    void deliver(const QString& channel, const QByteArray& message, ReplyHandler onReply);

    QHash<QString, MessageHandler> _handlers;
};
