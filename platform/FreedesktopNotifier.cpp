/*
 * Sends one notification over the session bus and turns the service's signals back into `clicked`.
 * `show` subscribes through `listen`, calls Notify asynchronously and keeps the id from the reply
 * in `_id`. Both slots compare incoming ids with it, since signals can concern other programs'
 * notifications too.
 */
#include "platform/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification's body invokes.
const QString kDefaultAction = QStringLiteral("default");

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QString applicationName, QObject* parent)
    : QObject(parent)
    , _applicationName(std::move(applicationName)) {}

FreedesktopNotifier::~FreedesktopNotifier() {
    if (_listening) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                       SLOT(onActionInvoked(uint, QString)));
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                       SLOT(onClosed(uint, uint)));
    }
}

bool FreedesktopNotifier::listen() {
    if (_listening)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
    _listening = true;
    return true;
}

void FreedesktopNotifier::show(const QString& title, const QString& body, std::function<void()> failed) {
    if (!listen()) {
        // Queued, so the callback runs only after `show` has returned; `failed` may be empty.
        if (failed)
            QMetaObject::invokeMethod(this, std::move(failed), Qt::QueuedConnection);
        return;
    }
    // Drops a close still waiting for an earlier reply, which would otherwise take down the
    // notification about to be shown.
    _closeWhenShown = false;
    QDBusMessage notify = call(QStringLiteral("Notify"));
    // Critical urgency keeps it on screen until the person acts on it or it is closed.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)},
                            {QStringLiteral("desktop-entry"), QStringLiteral("halvane-desktop")}};
    // A nonzero `_id` asks the service to replace that notification, 0 to create one. Actions come
    // as pairs of key and label; -1 leaves the expiry to the service.
    notify << _applicationName << _id << QString() << title << body
           << QStringList{kDefaultAction, _applicationName} << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, failed = std::move(failed)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    _id = 0;
                    if (failed)
                        failed();
                    return;
                }
                _id = reply.value();
                // `_id` is set first, so `close` finds an id to send instead of waiting again.
                if (std::exchange(_closeWhenShown, false))
                    close();
            });
}

void FreedesktopNotifier::close() {
    if (!_listening)
        return;
    // Either Notify is still unanswered or nothing is shown. The reply handler acts on the flag;
    // without a pending reply, the next `show` clears it.
    if (_id == 0) {
        _closeWhenShown = true;
        return;
    }
    QDBusMessage closing = call(QStringLiteral("CloseNotification"));
    // Zeroed while sending, so the NotificationClosed signal that follows no longer matches and a
    // repeated close sends no second call.
    closing << std::exchange(_id, 0u);
    QDBusConnection::sessionBus().asyncCall(closing);
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& action) {
    if (id != 0 && id == _id && action == kDefaultAction)
        Q_EMIT clicked();
}

void FreedesktopNotifier::onClosed(uint id, uint) {
    // Once the id is forgotten, the next `show` requests a new notification instead of replacing
    // one that is gone.
    if (id != 0 && id == _id)
        _id = 0;
}
