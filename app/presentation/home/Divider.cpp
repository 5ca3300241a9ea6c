/*
 * Fixes its thickness at 1 px, leaves the length to the layout, and repaints on a theme change
 * because the colour is looked up while painting.
 */
#include "app/presentation/home/Divider.h"

#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QPainter>

Divider::Divider(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent) {
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::current().colors().outlineVariant);
}
