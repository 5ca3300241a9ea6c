#pragma once

#include <QPoint>
#include <QRect>

// Where a popup goes under its button: its top 4 below the button, centred on it, then kept 16
// from the window's right edge and, winning over that, 16 from its left edge.
class PopupPlacement {
public:
    static constexpr int kGapBelowButton = 4;
    static constexpr int kWindowMargin = 16;

    // `button` in window coordinates; the popup's top-left corner in window coordinates.
    static QPoint topLeft(const QRect& button, int popupWidth, int windowWidth);
};
