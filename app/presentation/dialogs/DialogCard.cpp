/*
 * Draws the card behind a dialog and puts the dialog on a dimmed overlay layer, keeping no state
 * between calls.
 */
#include "app/presentation/dialogs/DialogCard.h"

#include "app/presentation/overlay/Overlay.h"
#include "foundation/theme/AppTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace dialogCard {

void paint(QWidget& dialog) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(&dialog);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(dialog.rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(card, colors.surface);
    // The clip must precede the bar: the corner radius of 16 is larger than the bar's height of 8,
    // so an unclipped bar would stick out of the rounded top corners.
    painter.setClipPath(card);
    painter.fillRect(QRect(0, 0, dialog.width(), kAccentBarHeight), colors.primary);
}

Overlay* show(QWidget* window, QWidget* dialog, bool dismissOnOutsideClick) {
    if (!window)
        return nullptr;
    Overlay::Options options;
    options.barrierColor = Overlay::dialogBarrier();
    options.dismissOnOutsideClick = dismissOnOutsideClick;
    return Overlay::showCentered(window, dialog, options);
}

} // namespace dialogCard
