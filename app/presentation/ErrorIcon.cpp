/*
 * Paints the sign with vector strokes scaled from the widget's width, so it needs no image file.
 */
#include "app/presentation/ErrorIcon.h"

#include <QPainter>

ErrorIcon::ErrorIcon(QColor colour, int size, QWidget* parent)
    : QWidget(parent)
    , _colour(colour) {
    setFixedSize(size, size);
}

void ErrorIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = width();
    const qreal stroke = side / 12.0;
    painter.setPen(QPen(_colour, stroke));
    painter.setBrush(Qt::NoBrush);
    // The inset keeps the pen inside the widget: at 48 pixels the stroke is 4 and the circle 40
    // wide.
    painter.drawEllipse(QRectF(stroke, stroke, side - 2 * stroke, side - 2 * stroke));
    painter.setPen(QPen(_colour, stroke * 1.3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(side / 2, side * 0.27), QPointF(side / 2, side * 0.58));
    // The round cap turns this single point into the mark's dot.
    painter.drawPoint(QPointF(side / 2, side * 0.72));
}
