#pragma once

#include <QObject>
#include <QString>
#include <functional>

// One notification at a time through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), which desktops without a tray have too.
// Nothing touches the bus before the first `show`.
class FreedesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QString applicationName, QObject* parent = nullptr);
    ~FreedesktopNotifier() override;

    // Shows the notification, in place of the one shown before. `failed` runs, later, when no
    // service shows it (no session bus, no notification service).
    void show(const QString& title, const QString& body, std::function<void()> failed);
    // Takes the notification shown last off the screen.
    void close();

Q_SIGNALS:
    // The person clicked the notification.
    void clicked();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    bool listen();

    QString _applicationName;
    bool _listening = false;
    // The service's id of the notification shown last; 0: none.
    uint _id = 0;
    // A show whose id has not arrived yet: a close then waits for it.
    bool _closeWhenShown = false;
};
