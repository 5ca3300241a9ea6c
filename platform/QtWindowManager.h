#pragma once

#include "platform/WindowManager.h"

#include <QPointer>
#include <QWidget>

// The window manager over the host's top-level widget. An event filter on the window delivers
// its close and focus events.
class QtWindowManager : public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget& window, QObject* parent = nullptr);
    ~QtWindowManager() override;

    void show() override;
    void hide() override;
    void focus() override;
    bool isVisible() const override;
    bool isFocused() const override;

    void setTitle(const QString& title) override;
    QString title() const override;
    void setFixedSize(QSize size) override;
    QSize size() const override;

    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _window;
};
