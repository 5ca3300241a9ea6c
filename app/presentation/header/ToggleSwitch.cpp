/*
 * Draws a track with a round knob and turns a click into a request for the opposite position. The
 * click leaves the drawn state alone: the owner answers toggleRequested by calling setChecked,
 * which stores the new state and schedules the repaint.
 */
#include "app/presentation/header/ToggleSwitch.h"

#include "foundation/theme/AppTheme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : PressableControl(parent) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    connect(this, &PressableControl::clicked, this, [this] { Q_EMIT toggleRequested(!_checked); });
}

void ToggleSwitch::setChecked(bool checked) {
    if (checked == _checked)
        return;
    _checked = checked;
    update();
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = _checked ? colors.primary : colors.outline;
    if (!isEnabled())
        track.setAlphaF(0.4f);
    painter.setBrush(track);
    const QRectF area(rect());
    painter.drawRoundedRect(area, area.height() / 2, area.height() / 2);
    // The knob keeps 3 px from the track's edge: at height 22 it is 16 wide, at x 3 when off and
    // 40 - 3 - 16 = 21 when on.
    const qreal knobSize = area.height() - 6;
    const qreal x = _checked ? area.width() - 3 - knobSize : 3;
    painter.setBrush(_checked ? colors.onPrimary : colors.surface);
    painter.drawEllipse(QRectF(x, 3, knobSize, knobSize));
    if (hasKeyboardFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors.primary, 2));
        // Inset by 1 px because the 2 px pen straddles the path; without it the widget's edge
        // would cut off half the ring.
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), area.height() / 2, area.height() / 2);
    }
}
