#include "app/presentation/header/UpdateRow.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"

#include <QPainter>

UpdateRow::UpdateRow(QWidget* parent)
    : PressableControl(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    _spin.setStartValue(0.0);
    _spin.setEndValue(360.0);
    _spin.setDuration(1000);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void UpdateRow::setChecking(bool checking) {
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

QSize UpdateRow::sizeHint() const {
    return {200, kHeight};
}

void UpdateRow::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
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
    if (!_available) {
        // A fact, not a button: no chevron, the text in the quieter colour and on two lines
        // where it needs them.
        painter.setPen(colors.onSurfaceVariant);
        painter.setFont(theme.text().bodySmall.font(font()));
        painter.drawText(QRect(kIconSize + 8, 0, width() - kIconSize - 8, height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, labelText());
        return;
    }
    painter.setPen(colors.onSurface);
    painter.setFont(theme.text().titleSmall.font(font()));
    const QRect textArea(kIconSize + 8, 0, width() - 2 * kIconSize - 16, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(labelText(), Qt::ElideRight, textArea.width()));
    const QRectF end(width() - kIconSize, middle - kIconSize / 2.0, kIconSize, kIconSize);
    if (_checking) {
        painter.setPen(QPen(colors.primary, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const int start = static_cast<int>(-_spin.currentValue().toDouble() * 16);
        painter.drawArc(end.adjusted(2, 2, -2, -2), start, 270 * 16);
    } else {
        painter.drawPixmap(end.topLeft(), Icons::pixmap(QStringLiteral("chevron_right"),
                                                        colors.onSurfaceVariant, kIconSize, ratio));
    }
}
