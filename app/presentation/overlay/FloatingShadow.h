#pragma once

#include <QPainter>
#include <QRectF>

// The soft shadow under everything that floats over the window (the port list, the header's
// popups), so it stands off the cards beneath in both themes.
namespace floatingShadow {

// Draws the shadow inside `area` and returns the box the floating card is drawn in: a little in
// from the sides and up from the bottom, where the shadow shows.
QRectF paint(QPainter& painter, const QRect& area, qreal radius);

} // namespace floatingShadow
