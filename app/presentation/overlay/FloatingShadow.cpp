/*
 * Stacks two translucent rounded rectangles, shifted 1 and 2 pixels down; the box ends 2.5 above
 * the area's bottom, so the lower copy still fits inside.
 */
#include "app/presentation/overlay/FloatingShadow.h"

#include "foundation/theme/AppTheme.h"

namespace floatingShadow {

QRectF paint(QPainter& painter, const QRect& area, qreal radius) {
    const QRectF box = QRectF(area).adjusted(1.5, 0.5, -1.5, -2.5);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, AppTheme::current().isDark() ? 40 : 18));
    for (int i = 1; i <= 2; ++i)
        painter.drawRoundedRect(box.translated(0, i), radius, radius);
    painter.restore();
    return box;
}

} // namespace floatingShadow
