/*
 * Turns mouse, key, focus and change events into three flags and the `clicked` signal. A left
 * press sets the down flag, and the release that follows emits only if it lands inside and presses
 * are still accepted. Subclasses draw from the flags and may override `acceptsPresses` and
 * `restyle`.
 */
#include "foundation/controls/PressableControl.h"

#include "foundation/theme/ThemeNotifier.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

PressableControl::PressableControl(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
}

bool PressableControl::acceptsPresses() const {
    return isEnabled();
}

void PressableControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !acceptsPresses()) {
        // An ignored event goes on to the parent widget, so a refused press can still be handled
        // there.
        event->ignore();
        return;
    }
    _down = true;
    update();
}

void PressableControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_down) {
        event->ignore();
        return;
    }
    // Cleared before the signal, so slots already see the control as released.
    _down = false;
    update();
    // The state may have changed between press and release.
    if (rect().contains(event->position().toPoint()) && acceptsPresses())
        Q_EMIT clicked();
}

void PressableControl::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
        if (acceptsPresses())
            Q_EMIT clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PressableControl::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void PressableControl::leaveEvent(QEvent* event) {
    _hovered = false;
    _down = false;
    update();
    QWidget::leaveEvent(event);
}

void PressableControl::focusInEvent(QFocusEvent* event) {
    // Focus from a click or from window activation clears the flag, so no ring is drawn then.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
}

void PressableControl::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        restyle();
    else if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

void PressableControl::restyle() {
    // Has the layout ask for the size hint again; update() alone would only repaint at the old
    // size.
    updateGeometry();
    update();
}
