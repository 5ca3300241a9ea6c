/*
 * Paints a row whose content follows two flags, _available and _checking. Availability picks the
 * label, its font and the room for the text, while checking swaps the chevron for an arc turned by
 * _spin. Measuring and painting share labelText, labelFont and textArea, so a layout gets the
 * height at which the painted text really wraps. acceptsPresses combines both flags and also
 * decides whether the hover and press tint is drawn.
 */
#include "app/presentation/header/UpdateRow.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"

#include <QPainter>
#include <algorithm>

UpdateRow::UpdateRow(QWidget* parent)
    : PressableControl(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    _spin.setStartValue(0.0);
    // 360 degrees looks the same as 0, so the jump back at the end of a turn is not seen. The loop
    // count of -1 keeps it turning until stop is called.
    _spin.setEndValue(360.0);
    _spin.setDuration(1000);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void UpdateRow::setChecking(bool checking) {
    // Without this return a repeated call would go on to handle the animation and the cursor again
    // for a state that is already in force.
    if (checking == _checking)
        return;
    _checking = checking;
    setCursor(checking ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (checking)
        _spin.start();
    else
        _spin.stop();
    update();
}

void UpdateRow::setAvailable(bool available) {
    if (available == _available)
        return;
    _available = available;
    setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

bool UpdateRow::acceptsPresses() const {
    return _available && !_checking && PressableControl::acceptsPresses();
}

QString UpdateRow::labelText() const {
    return locales::text(_available ? "header.updates" : "appMenu.updatesNotSetUp");
}

QFont UpdateRow::labelFont() const {
    const TextScale& text = AppTheme::current().text();
    return (_available ? text.titleSmall : text.bodySmall).font(font());
}

// With an end icon, a width of 200 gives text from x 26 that is 200 - 26 - 26 = 148 wide; without
// one it is 174. The lower bound of 0 keeps a very narrow row from producing a negative width.
QRect UpdateRow::textArea(int width, int height) const {
    // Without a button's chevron the text may reach the right edge.
    const int end = _available ? kIconSize + kGap : 0;
    return QRect(kIconSize + kGap, 0, std::max(0, width - kIconSize - kGap - end), height);
}

QSize UpdateRow::sizeHint() const {
    return {200, heightForWidth(200)};
}

// Wraps the label in a room of practically unlimited height and adds 8 px above and below. Text 20
// high needs 36 and gets the minimum of 40; text 32 high gets 48.
int UpdateRow::heightForWidth(int width) const {
    const QRect room = textArea(width, QWIDGETSIZE_MAX);
    const QRect needed =
        QFontMetrics(labelFont()).boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, labelText());
    return std::max(kHeight, needed.height() + 2 * kVerticalPadding);
}

void UpdateRow::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (acceptsPresses() && (isHovered() || isDown())) {
        QColor tint = colors.onSurfaceVariant;
        tint.setAlphaF(isDown() ? 0.14f : 0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const qreal ratio = devicePixelRatioF();
    const int middle = height() / 2;
    painter.drawPixmap(QPoint(0, middle - kIconSize / 2),
                       Icons::pixmap(QStringLiteral("update"), colors.primary, kIconSize, ratio));
    // Not set up, it is a fact rather than a button: no chevron, the text in the quieter colour.
    painter.setPen(_available ? colors.onSurface : colors.onSurfaceVariant);
    painter.setFont(labelFont());
    painter.drawText(textArea(width(), height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                     labelText());
    if (!_available)
        return;
    const QRectF end(width() - kIconSize, middle - kIconSize / 2.0, kIconSize, kIconSize);
    if (_checking) {
        painter.setPen(QPen(colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree and runs counterclockwise, so the minus sign
        // makes the spinner turn clockwise: at 90 degrees the start is -1440. The span of 270
        // degrees leaves a quarter open, which makes the turning visible.
        const int start = static_cast<int>(-_spin.currentValue().toDouble() * 16);
        painter.drawArc(end.adjusted(2, 2, -2, -2), start, 270 * 16);
    } else {
        painter.drawPixmap(end.topLeft(), Icons::pixmap(QStringLiteral("chevron_right"),
                                                        colors.onSurfaceVariant, kIconSize, ratio));
    }
}
