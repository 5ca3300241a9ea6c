/*
 * Paints the copy icon in the middle of a fixed square, over a rounded tint while hovered or
 * pressed. It copies nothing itself: the widget that owns it connects to clicked and does the
 * work.
 */
#include "app/presentation/home/CopyButton.h"

#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"

#include <QPainter>

CopyButton::CopyButton(QWidget* parent)
    : PressableControl(parent) {
    setFixedSize(kSize, kSize);
    // Out of the focus chain, as before: the page and the port field come first.
    setFocusPolicy(Qt::NoFocus);
}

void CopyButton::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A button that takes no presses gets no tint, so it does not look clickable.
    if (acceptsPresses() && (isHovered() || isDown())) {
        QColor tint = colors.onSurfaceVariant;
        tint.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    }
    // (28 - 18) / 2 leaves 5 px on each side.
    const int offset = (kSize - kIconSize) / 2;
    painter.drawPixmap(
        offset, offset,
        Icons::pixmap(QStringLiteral("copy"), colors.onSurfaceVariant, kIconSize, devicePixelRatioF()));
}
