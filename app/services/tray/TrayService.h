#pragma once

#include "app/services/tray/TrayAction.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>

class LoggerService;
class StatusItem;

// The icon in the menu bar or tray with its menu: open the window, start or stop the server,
// exit; and the application's notifications. The menu is rebuilt whole on every change, each
// item with a fresh id.
class TrayService : public QObject {
    Q_OBJECT
public:
    static inline const QString kIconAsset = QStringLiteral("assets/icons/app_icon_tray_mac.png");

    // `iconFile` is the icon asset's file in the bundle.
    TrayService(LoggerService& logger, StatusItem& statusItem, QString iconFile, QObject* parent = nullptr);

    QCoro::Task<void> init();
    // Rebuilds the menu only when the value changes.
    void setServerRunning(bool running);
    void updateLabels(const QString& open, const QString& start, const QString& stop, const QString& exit);
    // A notification through the status item (the system's where it has them), in place of the
    // one shown before; a click on it opens the window. Nothing once disposed.
    void notify(const QString& title, const QString& body);
    void clearNotification();
    // Stops listening to the item, takes it off the tray and closes the action stream.
    QCoro::Task<void> dispose();

    bool serverRunning() const { return _serverRunning; }

Q_SIGNALS:
    // Broadcast stream: each action is delivered in a later turn of the event loop.
    void actionStream(TrayAction action);

private:
    void buildMenu();
    void onMenuItemClicked(int id);
    void publish(TrayAction action);

    LoggerService& _logger;
    StatusItem& _statusItem;
    const QString _iconFile;
    bool _serverRunning = false;
    QString _openLabel = QStringLiteral("Open Halvane");
    QString _startLabel = QStringLiteral("Start Server");
    QString _stopLabel = QStringLiteral("Stop Server");
    QString _exitLabel = QStringLiteral("Exit");
    int _nextId = 1;
    QHash<int, QString> _keysById;
    QList<QMetaObject::Connection> _connections;
    bool _disposed = false;
};
