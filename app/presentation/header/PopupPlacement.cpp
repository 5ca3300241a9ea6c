#include "app/presentation/header/PopupPlacement.h"

QPoint PopupPlacement::topLeft(const QRect& button, int popupWidth, int windowWidth) {
    // Centre from the exact middle; QRect::right() is one short of the edge.
    int left = button.x() + (button.width() - popupWidth) / 2;
    if (left + popupWidth > windowWidth - kWindowMargin)
        left = windowWidth - kWindowMargin - popupWidth;
    if (left < kWindowMargin)
        left = kWindowMargin;
    return {left, button.y() + button.height() + kGapBelowButton};
}
