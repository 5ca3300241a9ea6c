/*
 * Draws a small button in one of two kinds and measures it from its translated label. The static
 * look picks the colours from theme, kind and pointer state alone, and paintEvent asks it anew
 * each time, so no colours are cached. The label is likewise looked up by key at every measure and
 * paint.
 */
#include "app/presentation/pending/BannerButton.h"

#include "foundation/controls/ZaqOutlinedButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Contrast.h"

#include <QPainter>

namespace {

// Deeper than the pointer's tint, and light enough that the accent label still reads at 4.5:1.
constexpr float kPressedTint = 0.11f;

} // namespace

BannerButton::BannerButton(const char* labelKey, Kind kind, QWidget* parent)
    : PressableControl(parent)
    , _labelKey(labelKey)
    , _kind(kind) {
    // Fixed both ways, so layouts give it exactly its sizeHint: a label 60 wide makes a button of
    // 96 by 38.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString BannerButton::labelText() const {
    return locales::text(_labelKey.constData());
}

QSize BannerButton::sizeHint() const {
    const QFontMetrics metrics(AppTheme::current().text().labelLarge.font(font()));
    return QSize(metrics.horizontalAdvance(labelText()) + 2 * kPaddingHorizontal, kHeight);
}

BannerButton::Look BannerButton::look(const ThemeColors& colors, Kind kind, bool hovered, bool down) {
    if (kind == Kind::filled) {
        // Pointer and press move the fill away from its label, never toward it.
        const QColor fill = colors.compactButtonFill;
        // A light label gets a darker fill and a dark one a lighter fill, which widens the
        // contrast. Factor 108 divides or multiplies the fill's HSV value by 1.08, so 216 darkens
        // to 200; 100 leaves it as it is. Press is tested before hover and wins when both hold.
        const bool lightLabel = colors.onCompactButtonFill.lightnessF() > fill.lightnessF();
        const int factor = down ? 115 : hovered ? 108 : 100;
        return {lightLabel ? fill.darker(factor) : fill.lighter(factor), colors.onCompactButtonFill};
    }
    QColor tint = colors.primary;
    tint.setAlphaF(down ? kPressedTint : hovered ? ZaqOutlinedButton::kHoverTint : 0.0f);
    return {contrast::over(tint, colors.surface), colors.accentText};
}

void BannerButton::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    const Look look = BannerButton::look(colors, _kind, isHovered(), isDown());
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.background);
    painter.drawRoundedRect(frame, kRadius, kRadius);
    if (_kind == Kind::outlined) {
        painter.setPen(QPen(colors.primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The further 0.25 keeps the 1.5 wide stroke inside the widget: its outer edge lies at 1 +
        // 0.25 - 0.75, half a pixel in.
        painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), kRadius, kRadius);
    }
    if (hasKeyboardFocus()) {
        painter.setPen(QPen(colors.onSurface, 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The focus ring sits inside the frame, with a radius smaller by 2 to follow its corners.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2, kRadius - 2);
    }
    painter.setPen(look.label);
    painter.setFont(AppTheme::current().text().labelLarge.font(font()));
    painter.drawText(rect(), Qt::AlignCenter, labelText());
}
