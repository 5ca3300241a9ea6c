/*
 * Paints an outlined button with an icon and a name centred as one group. sizeHint() and
 * paintEvent() take their font from the same labelStyle(), so the width asked for matches the text
 * drawn. A label wider than the room left is elided.
 */
#include "app/presentation/header/StoreButton.h"

#include "foundation/controls/TextFit.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"

#include <QPainter>

StoreButton::StoreButton(QString iconName, QString label, QWidget* parent)
    : PressableControl(parent)
    , _iconName(std::move(iconName))
    , _label(std::move(label)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

TextStyle StoreButton::labelStyle() {
    TextStyle style = AppTheme::current().text().labelMedium;
    // Changes a copy; the theme's own style stays as it is.
    style.weight = 600;
    return style;
}

QSize StoreButton::sizeHint() const {
    const QFontMetrics metrics(labelStyle().font(font()));
    // A label 60 wide asks for 60 + 20 + 8 + 16 = 104.
    return {metrics.horizontalAdvance(_label) + kIconSize + 8 + 2 * kPadding, kHeight};
}

void StoreButton::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor content = colors.accentText;
    if (!isEnabled())
        content.setAlphaF(0.4f);
    QColor fill = colors.accentText;
    // The fill shows the state: 16% while pressed, 8% while hovered, and nothing otherwise or when
    // presses are not accepted.
    fill.setAlphaF(acceptsPresses() ? (isDown() ? 0.16f : (isHovered() ? 0.08f : 0.0f)) : 0.0f);
    painter.setBrush(fill);
    painter.setPen(QPen(content, 1.5));
    // The inset keeps the outline, which reaches 0.75 to either side of its path, inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);

    const QFont labelFont = labelStyle().font(font());
    const QFontMetrics metrics(labelFont);
    // At a width of 129 the text gets at most 129 - 20 - 8 - 16 = 85. A text of 60 makes a group
    // of 88, which starts at 20.
    const int textWidth = qMin(metrics.horizontalAdvance(_label), width() - kIconSize - 8 - 2 * kPadding);
    const int left = (width() - (kIconSize + 8 + textWidth)) / 2;
    painter.drawPixmap(QPoint(left, (height() - kIconSize) / 2),
                       Icons::pixmap(_iconName, content, kIconSize, devicePixelRatioF()));
    painter.setFont(labelFont);
    painter.setPen(content);
    painter.drawText(QRect(left + kIconSize + 8, 0, textWidth, height()),
                     Qt::AlignVCenter | Qt::TextSingleLine,
                     textFit::elided(metrics, _label, Qt::ElideRight, textWidth));
}
