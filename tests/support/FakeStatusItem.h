#pragma once

#include "platform/StatusItem.h"

#include <QStringList>

namespace halvane::test {

// A status item that keeps what it was given; tests click it with the methods below.
class FakeStatusItem : public StatusItem {
public:
    bool isAvailable() const override { return available; }
    void setIcon(const QString& path) override {
        icon = path;
        shown = true;
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<StatusMenuItem>& items) override {
        menu = items;
        ++menuBuilds;
    }
    void popUpMenu() override { ++menuPopUps; }
    void remove() override { shown = false; }
    void showMessage(const QString& title, const QString& body) override {
        messages.append({title, body});
        messageShown = true;
    }
    void clearMessage() override { messageShown = false; }

    void pressLeft() { Q_EMIT leftMouseDown(); }
    void pressRight() { Q_EMIT rightMouseDown(); }
    void clickMessage() { Q_EMIT messageClicked(); }
    // Clicks the menu item with this label; false when there is none (or it is disabled).
    bool click(const QString& label) {
        for (const StatusMenuItem& item : menu)
            if (item.kind == StatusMenuItem::Kind::normal && item.label == label && item.enabled) {
                Q_EMIT menuItemClicked(item.id);
                return true;
            }
        return false;
    }
    QStringList labels() const {
        QStringList out;
        for (const StatusMenuItem& item : menu)
            out << (item.kind == StatusMenuItem::Kind::separator ? QStringLiteral("---") : item.label);
        return out;
    }

    bool available = true;
    bool shown = false;
    QString icon;
    QString toolTip;
    QList<StatusMenuItem> menu;
    int menuBuilds = 0;
    int menuPopUps = 0;
    // Every message shown, as title and body; whether the last one is still on screen.
    QList<std::pair<QString, QString>> messages;
    bool messageShown = false;
};

} // namespace halvane::test
