#include "app/presentation/header/PopupCard.h"

#include "app/presentation/overlay/FloatingShadow.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

PopupCard::PopupCard(int width, QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(width);
    setAttribute(Qt::WA_StyledBackground, false);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

bool PopupCard::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && layout()) {
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                         : layout()->totalSizeHint().height();
        if (height > 0 && height != this->height())
            resize(width(), height);
    }
    return handled;
}

void PopupCard::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(floatingShadow::paint(painter, rect(), kCornerRadius), kCornerRadius, kCornerRadius);
    painter.fillPath(card, colors.surface);
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.drawPath(card);
}

void PopupCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
