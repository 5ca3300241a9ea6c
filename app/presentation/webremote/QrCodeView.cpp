#include "app/presentation/webremote/QrCodeView.h"

#include "foundation/theme/AppTheme.h"

#include <QPainter>
#include <QPainterPath>

QrCodeView::QrCodeView(int side, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(side, side);
}

void QrCodeView::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    _code = QrCode(text);
    setAccessibleDescription(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(tile, Qt::white);
    // Edged, so the tile shows on a light surface too.
    painter.setPen(QPen(AppTheme::current().colors().outlineVariant, 1));
    painter.drawPath(tile);
    if (_code.isEmpty())
        return;
    // Square modules with crisp edges; a module may be a pixel wider than its neighbour, which
    // scanners do not mind, so the code fills the tile whatever its version.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal moduleSize = qreal(width()) / (_code.size() + 2 * kQuietModules);
    const qreal origin = kQuietModules * moduleSize;
    for (int y = 0; y < _code.size(); ++y)
        for (int x = 0; x < _code.size(); ++x)
            if (_code.dark(x, y)) {
                // Edges on whole pixels, shared with the neighbours: no seams, no overlaps.
                const int left = qRound(origin + x * moduleSize);
                const int top = qRound(origin + y * moduleSize);
                painter.fillRect(QRect(left, top, qRound(origin + (x + 1) * moduleSize) - left,
                                       qRound(origin + (y + 1) * moduleSize) - top),
                                 Qt::black);
            }
}
