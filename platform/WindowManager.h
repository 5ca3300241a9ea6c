#pragma once

#include <QObject>
#include <QSize>
#include <QString>

// The application's hold on its one main window: visibility, focus, title and fixed size, and the
// window's close and focus events.
class WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void show() = 0;
    virtual void hide() = 0;
    // Brings the window to the front and gives it keyboard focus.
    virtual void focus() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;

    virtual void setTitle(const QString& title) = 0;
    virtual QString title() const = 0;
    // Minimum, maximum and current size all `size`: the window cannot be resized or maximised.
    virtual void setFixedSize(QSize size) = 0;
    virtual QSize size() const = 0;

    // While on, the close button reaches the application as closeRequested and the window stays
    // as it is; while off, the host's own close handling (hiding the window) applies.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

Q_SIGNALS:
    void closeRequested();
    void focusGained();
    void focusLost();
};
