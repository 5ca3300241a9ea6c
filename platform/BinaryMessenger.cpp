/*
 * Carries messages to channel handlers in two queued steps. Both forms of send() go through
 * post(), which queues deliver() on the messenger's event loop, and the reply goes through post()
 * again on its way back. The handler is looked up in deliver(), so the one installed at delivery
 * counts, not the one present at send().
 */
#include "platform/BinaryMessenger.h"

#include <QPointer>

#include <coroutine>

QString BinaryMessenger::channelName(const QString& baseName, const QString& suffix) {
    QString name = QString::fromLatin1(channelPrefix) + baseName;
    if (!suffix.isEmpty())
        name += u'.' + suffix;
    return name;
}

BinaryMessenger::BinaryMessenger(QObject* parent)
    : QObject(parent) {}

void BinaryMessenger::setMessageHandler(const QString& channel, MessageHandler handler) {
    if (handler)
        _handlers.insert(channel, std::move(handler));
    else
        _handlers.remove(channel);
}

void BinaryMessenger::send(const QString& channel, QByteArray message, ReplyHandler onReply) {
    post([this, channel, message = std::move(message), onReply = std::move(onReply)] {
        deliver(channel, message, onReply);
    });
}

QCoro::Task<std::optional<QByteArray>> BinaryMessenger::send(QString channel, QByteArray message) {
    struct ReplyAwaiter {
        BinaryMessenger* messenger;
        QString channel;
        QByteArray message;
        std::optional<QByteArray> reply;

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) {
            // The awaiter lives in the coroutine frame, which stays suspended until the reply
            // comes, so capturing `this` holds. The reply is always queued, so resume() cannot run
            // inside this call.
            messenger->send(channel, std::move(message), [this, waiting](std::optional<QByteArray> answer) {
                reply = std::move(answer);
                // Must come last: resuming can finish the coroutine and destroy the awaiter.
                waiting.resume();
            });
        }
        std::optional<QByteArray> await_resume() { return std::move(reply); }
    };
    // A named awaiter: g++ 12 destroys some temporaries of a co_await operand twice.
    ReplyAwaiter awaiter{this, std::move(channel), std::move(message), std::nullopt};
    co_return co_await awaiter;
}

void BinaryMessenger::post(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString& channel, const QByteArray& message, ReplyHandler onReply) {
    QPointer<BinaryMessenger> self(this);
    // A handler may keep the reply longer than the messenger lives; the guarded pointer is then
    // null and the answer is dropped.
    BinaryReply reply([self, onReply](std::optional<QByteArray> answer) {
        if (self && onReply)
            self->post([onReply, answer] { onReply(answer); });
    });
    // A copy: the handler may replace or remove itself while it runs.
    if (const MessageHandler handler = _handlers.value(channel))
        handler(message, reply);
    else
        reply(std::nullopt);
}
