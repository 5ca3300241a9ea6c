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

    void pressLeft() { Q_EMIT leftMouseDown(); }
    void pressRight() { Q_EMIT rightMouseDown(); }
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
};

} // namespace halvane::test
