#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One entry of the status item's menu: a clickable item, matched back by its id, or a separator.
struct StatusMenuItem {
    enum class Kind { normal, separator };

    Kind kind = Kind::normal;
    int id = 0;
    QString label;
    bool enabled = true;

    static StatusMenuItem item(int id, QString label) { return {Kind::normal, id, std::move(label), true}; }
    static StatusMenuItem separator() { return {Kind::separator, 0, {}, false}; }

    bool operator==(const StatusMenuItem&) const = default;
};

// The icon in the menu bar or system tray, with its tooltip and menu. Nothing shows until an
// icon is set; on a system without a tray every call is accepted and nothing appears until a
// tray does.
class StatusItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this system has a tray to show the item in.
    virtual bool isAvailable() const = 0;

    // `path` names an image file (PNG or SVG).
    virtual void setIcon(const QString& path) = 0;
    virtual void setToolTip(const QString& toolTip) = 0;
    // Replaces the whole menu.
    virtual void setMenu(const QList<StatusMenuItem>& items) = 0;
    // Opens the menu at the pointer, unless it is open already.
    virtual void popUpMenu() = 0;
    // Takes the item off the tray; a later setIcon shows it again.
    virtual void remove() = 0;
    // A notification from the application, in place of the one shown before: the desktop's own
    // where it has a notification service (also without a tray), else a message of the icon.
    virtual void showMessage(const QString& title, const QString& body) = 0;
    // Takes the notification off the screen, where the system allows it.
    virtual void clearMessage() = 0;

Q_SIGNALS:
    void leftMouseDown();
    void rightMouseDown();
    void menuItemClicked(int id);
    void messageClicked();
};
