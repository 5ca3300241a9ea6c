/*
 * Draws a flat label that gets a rounded tint under the pointer. The label comes from a
 * translation key or, when that is empty, from a literal text; sizeHint and paintEvent both use
 * labelText and the same font, so the size matches what is drawn.
 */
#include "foundation/controls/ZaqTextButton.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"

#include <QPainter>

ZaqTextButton::ZaqTextButton(const char* labelKey, QWidget* parent)
    : PressableControl(parent)
    , _labelKey(labelKey) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ZaqTextButton::setLiteralLabel(QString text) {
    // An empty key is what makes labelText return the literal.
    _labelKey.clear();
    _literal = std::move(text);
    restyle();
}

QString ZaqTextButton::labelText() const {
    return _labelKey.isEmpty() ? _literal : locales::text(_labelKey.constData());
}

QColor ZaqTextButton::labelColor() const {
    QColor color = AppTheme::current().colors().onSurfaceVariant;
    if (!isEnabled())
        color.setAlphaF(0.5f);
    return color;
}

QSize ZaqTextButton::sizeHint() const {
    const QFontMetrics metrics(AppTheme::current().text().bodyMedium.font(font()));
    return QSize(metrics.horizontalAdvance(labelText()) + 2 * kPaddingHorizontal,
                 metrics.height() + 2 * kPaddingVertical);
}

void ZaqTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = labelColor();
    if (acceptsPresses() && (isHovered() || isDown())) {
        QColor tint = color;
        // A press is tested first, since the pointer is normally over the button then too. The
        // tint goes beneath the label, which is drawn afterwards at its own opacity.
        tint.setAlphaF(isDown() ? 0.16f : kHoverTint);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), AppTheme::kButtonRadius, AppTheme::kButtonRadius);
    }
    painter.setPen(color);
    painter.setFont(AppTheme::current().text().bodyMedium.font(font()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, labelText());
}
