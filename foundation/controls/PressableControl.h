#pragma once

#include <QWidget>

// The press handling the buttons share: a click (press and release inside) or Space/Enter
// emits `clicked` unless `acceptsPresses()` says no. Redraws on theme, language and state
// changes.
class PressableControl : public QWidget {
    Q_OBJECT
public:
    explicit PressableControl(QWidget* parent = nullptr);

    bool isHovered() const { return _hovered; }
    bool isDown() const { return _down; }
    // Focus that came from the keyboard, the only kind that draws a ring.
    bool hasKeyboardFocus() const { return hasFocus() && _keyboardFocus; }
    // Enabled, and not kept from pressing by the control itself (a loading button).
    virtual bool acceptsPresses() const;
    // The text the control shows, as shown (translated); empty for one that shows none.
    virtual QString labelText() const { return {}; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Called when the theme or the language changed: new sizes, new drawing.
    virtual void restyle();

private:
    bool _hovered = false;
    bool _down = false;
    bool _keyboardFocus = false;
};
