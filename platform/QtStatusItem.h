#pragma once

#include "platform/StatusItem.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

class FreedesktopNotifier;

// The status item over QSystemTrayIcon.
class QtStatusItem : public StatusItem {
    Q_OBJECT
public:
    explicit QtStatusItem(QObject* parent = nullptr);
    ~QtStatusItem() override;

    bool isAvailable() const override;
    void setIcon(const QString& path) override;
    void setToolTip(const QString& toolTip) override;
    void setMenu(const QList<StatusMenuItem>& items) override;
    void popUpMenu() override;
    void remove() override;
    void showMessage(const QString& title, const QString& body) override;
    void clearMessage() override;

    // The menu and the icon as built, for tests.
    QMenu& menu() { return *_menu; }
    QSystemTrayIcon& trayIcon() { return _icon; }

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QMenu> _menu;
    QSystemTrayIcon _icon;
    // Made at the first message.
    std::unique_ptr<FreedesktopNotifier> _notifier;
};
