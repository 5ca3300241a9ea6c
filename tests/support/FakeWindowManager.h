#pragma once

#include "platform/WindowManager.h"

#include <QStringList>

namespace halvane::test {

// A window that is only state: it records every call, and tests raise its events with
// close(), gainFocus() and loseFocus().
class FakeWindowManager : public WindowManager {
public:
    void show() override {
        calls << "show";
        _visible = true;
    }
    void hide() override {
        calls << "hide";
        _visible = false;
        _focused = false;
    }
    void focus() override {
        calls << "focus";
        if (_visible)
            gainFocus();
    }
    bool isVisible() const override { return _visible; }
    bool isFocused() const override { return _focused; }

    void setTitle(const QString& title) override {
        calls << "title " + title;
        _title = title;
    }
    QString title() const override { return _title; }
    void setFixedSize(QSize size) override {
        calls << QStringLiteral("size %1x%2").arg(size.width()).arg(size.height());
        _size = size;
    }
    QSize size() const override { return _size; }

    void setPreventClose(bool prevent) override { _preventClose = prevent; }
    bool isPreventClose() const override { return _preventClose; }

    // The close button: reaches the application while it prevents the close, else hides.
    void close() {
        if (_preventClose)
            Q_EMIT closeRequested();
        else
            hide();
    }
    void gainFocus() {
        _focused = true;
        Q_EMIT focusGained();
    }
    void loseFocus() {
        _focused = false;
        Q_EMIT focusLost();
    }

    QStringList calls;

private:
    bool _visible = false;
    bool _focused = false;
    bool _preventClose = false;
    QString _title;
    QSize _size;
};

} // namespace halvane::test
