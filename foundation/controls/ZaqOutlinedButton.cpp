/*
 * Draws the outlined button with its icon and label centred as one group. The border, icon and
 * label share contentColor, and the hover or press tint is the same colour at a lower opacity.
 * sizeHint asks for room for the whole label; when the layout gives less, paintEvent cuts the
 * label through textFit::elided, which can also record the cut.
 */
#include "foundation/controls/ZaqOutlinedButton.h"

#include "foundation/controls/TextFit.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"

#include <QPainter>

ZaqOutlinedButton::ZaqOutlinedButton(const char* labelKey, QString iconName, QWidget* parent)
    : PressableControl(parent)
    , _labelKey(labelKey)
    , _iconName(std::move(iconName)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString ZaqOutlinedButton::labelText() const {
    return locales::text(_labelKey.constData());
}

QColor ZaqOutlinedButton::contentColor() const {
    QColor color = AppTheme::current().colors().accentText;
    if (!isEnabled())
        color.setAlphaF(0.5f);
    return color;
}

QSize ZaqOutlinedButton::sizeHint() const {
    const QFontMetrics metrics(AppTheme::current().text().titleMedium.font(font()));
    const int width = kIconSize + kIconGap + metrics.horizontalAdvance(labelText()) + 2 * kPaddingHorizontal;
    return QSize(width, qMax(metrics.height(), kIconSize) + 2 * kPaddingVertical);
}

void ZaqOutlinedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = contentColor();
    const double half = kBorderWidth / 2.0;
    // Half the pen width is taken off each side, 1 px for the 2 px border, because the stroke is
    // centred on the frame and would otherwise be clipped at the widget's edge.
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);

    if (acceptsPresses() && (isHovered() || isDown())) {
        QColor tint = color;
        tint.setAlphaF(isDown() ? 0.16f : kHoverTint);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(frame, AppTheme::kButtonRadius, AppTheme::kButtonRadius);
    }
    painter.setPen(QPen(color, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, AppTheme::kButtonRadius, AppTheme::kButtonRadius);

    const QFont labelFont = AppTheme::current().text().titleMedium.font(font());
    const QFontMetrics metrics(labelFont);
    const QString label = labelText();
    // At a width of 200 this leaves 200 - 48 - 18 - 8 = 126 px for the label. It turns negative in
    // a very narrow button, hence the clamp to 0 below.
    const int available = width() - 2 * kPaddingHorizontal - kIconSize - kIconGap;
    const QString shown = textFit::elided(metrics, label, Qt::ElideRight, qMax(0, available));
    // Measured from the text as shown, not the full label, so that a cut label is still centred
    // together with its icon.
    const int contentWidth = kIconSize + kIconGap + metrics.horizontalAdvance(shown);
    const int left = (width() - contentWidth) / 2;
    const int middle = height() / 2;

    painter.drawPixmap(QRect(left, middle - kIconSize / 2, kIconSize, kIconSize),
                       Icons::pixmap(_iconName, color, kIconSize, devicePixelRatioF()));
    painter.setPen(color);
    painter.setFont(labelFont);
    // The rectangle runs past the right edge, which is harmless because the text is left-aligned
    // and already fitted.
    painter.drawText(QRect(left + kIconSize + kIconGap, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, shown);
}
