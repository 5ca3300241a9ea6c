#include "app/presentation/pending/BannerButton.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"

#include <QPainter>

BannerButton::BannerButton(const char* labelKey, Kind kind, QWidget* parent)
    : PressableControl(parent)
    , _labelKey(labelKey)
    , _kind(kind) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString BannerButton::labelText() const {
    return locales::text(_labelKey.constData());
}

QSize BannerButton::sizeHint() const {
    const QFontMetrics metrics(AppTheme::current().text().labelLarge.font(font()));
    return QSize(metrics.horizontalAdvance(labelText()) + 2 * kPaddingHorizontal, kHeight);
}

void BannerButton::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor text = colors.primary;
    if (_kind == Kind::filled) {
        QColor fill = colors.primary;
        if (isDown())
            fill = fill.darker(115);
        else if (isHovered())
            fill = fill.lighter(108);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, kRadius, kRadius);
        text = colors.onPrimary;
    } else {
        if (isHovered() || isDown()) {
            QColor tint = colors.primary;
            tint.setAlphaF(isDown() ? 0.18f : 0.09f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(frame, kRadius, kRadius);
        }
        painter.setPen(QPen(colors.primary, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), kRadius, kRadius);
    }
    if (hasKeyboardFocus()) {
        painter.setPen(QPen(colors.onSurface, 1.5, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2, kRadius - 2);
    }
    painter.setPen(text);
    painter.setFont(AppTheme::current().text().labelLarge.font(font()));
    painter.drawText(rect(), Qt::AlignCenter, labelText());
}
