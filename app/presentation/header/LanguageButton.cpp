/*
 * Paints one selectable language name as a rounded button. Being current affects the font, fill,
 * border and text colour, all worked out afresh at each paint, so a change of state only needs a
 * repaint.
 */
#include "app/presentation/header/LanguageButton.h"

#include "foundation/controls/TextFit.h"
#include "foundation/theme/AppTheme.h"

#include <QPainter>

LanguageButton::LanguageButton(AppLocale language, QWidget* parent)
    : PressableControl(parent)
    , _language(std::move(language)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void LanguageButton::setCurrent(bool current) {
    if (current == _current)
        return;
    _current = current;
    update();
}

// Shared by sizeHint and paintEvent, so the width is measured with the same weight that is drawn,
// bold included.
QFont LanguageButton::labelFont() const {
    QFont labelFont = AppTheme::current().text().labelMedium.font(font());
    if (_current)
        labelFont.setWeight(QFont::Bold);
    return labelFont;
}

QSize LanguageButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    // A name 50 pixels wide asks for 62. Painting allows the text the width less 8, here 54, so at
    // this size the name isn't cut.
    return {metrics.horizontalAdvance(_language.name) + 12, kHeight};
}

void LanguageButton::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel inside the edges so that the 1.5-pixel border, centred on the outline, isn't
    // clipped.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = _current ? colors.primary : colors.onSurfaceVariant;
    // The current language keeps its tint even when hovered or pressed; on the others, pressed
    // wins over hovered.
    fill.setAlphaF(_current ? kCurrentTint : (isDown() ? 0.16f : (isHovered() ? 0.10f : 0.05f)));
    painter.setBrush(fill);
    painter.setPen(_current ? QPen(colors.accentText, 1.5) : QPen(colors.outlineVariant, 1));
    painter.drawRoundedRect(area, 8, 8);
    painter.setFont(labelFont());
    painter.setPen(_current ? colors.accentText : colors.onSurface);
    const QString text =
        textFit::elided(QFontMetrics(painter.font()), _language.name, Qt::ElideRight, width() - 8);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text);
}
