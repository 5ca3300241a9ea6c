/*
 * Paints a column of port numbers and turns mouse clicks on them into portPicked. setPorts
 * replaces the list, the highlighted port and the hint in one go; entryRect gives the geometry
 * that painting, hover and clicks share, so what is drawn and what is hit agree. Hover and press
 * are kept as indices into _ports, with -1 for none.
 */
#include "app/presentation/home/PortDropDown.h"

#include "app/presentation/overlay/FloatingShadow.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

PortDropDown::PortDropDown(QWidget* window)
    : QWidget(window) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

void PortDropDown::setPorts(const QList<int>& ports, int portInForce, const QString& emptyText) {
    _ports = ports;
    _portInForce = portInForce;
    _emptyText = emptyText;
    // Both indices refer to the old list; kept, they could point at another port or past the end
    // of the new one.
    _hovered = -1;
    _pressed = -1;
    resize(width(), sizeHint().height());
    update();
}

QSize PortDropDown::sizeHint() const {
    // An empty list still takes one row, for the hint. Four ports give 4 * 34 + 2 * 4 = 144 px.
    const int rows = _ports.isEmpty() ? 1 : int(_ports.size());
    return {width(), rows * kEntryHeight + 2 * kPadding};
}

QRect PortDropDown::entryRect(int port) const {
    // The lookup is by value and finds the first match, so the list should hold a port only once.
    const qsizetype index = _ports.indexOf(port);
    if (index < 0)
        return {};
    return QRect(kPadding, kPadding + int(index) * kEntryHeight, width() - 2 * kPadding, kEntryHeight);
}

int PortDropDown::entryAt(QPoint position) const {
    for (int i = 0; i < int(_ports.size()); ++i)
        if (entryRect(_ports[i]).contains(position))
            return i;
    return -1;
}

void PortDropDown::mouseMoveEvent(QMouseEvent* event) {
    const int hovered = entryAt(event->position().toPoint());
    if (hovered != _hovered) {
        _hovered = hovered;
        update();
    }
}

void PortDropDown::mousePressEvent(QMouseEvent* event) {
    // Another button stores -1, so its release picks nothing.
    _pressed = event->button() == Qt::LeftButton ? entryAt(event->position().toPoint()) : -1;
    event->accept();
}

void PortDropDown::mouseReleaseEvent(QMouseEvent* event) {
    const int released = entryAt(event->position().toPoint());
    // The press is cleared before the signal goes out, because a handler may replace the list or
    // close it.
    const int pressed = std::exchange(_pressed, -1);
    // Press and release must hit the same entry; dragging off it cancels the pick.
    if (event->button() == Qt::LeftButton && pressed >= 0 && pressed == released)
        Q_EMIT portPicked(_ports[pressed]);
    event->accept();
}

void PortDropDown::leaveEvent(QEvent*) {
    _hovered = -1;
    update();
}

void PortDropDown::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box = floatingShadow::paint(painter, rect(), kRadius);
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(box, kRadius, kRadius);

    const TextStyle& body = theme.text().bodyMedium;
    if (_ports.isEmpty()) {
        painter.setFont(body.font(font()));
        painter.setPen(colors.onSurfaceVariant);
        painter.drawText(QRect(kPadding + 12, kPadding, width() - 2 * kPadding - 24, kEntryHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, _emptyText);
        return;
    }
    for (int i = 0; i < int(_ports.size()); ++i) {
        const int port = _ports[i];
        const QRect entry = entryRect(port);
        // The port in force keeps its tint even under the mouse; the hover fill is for the others.
        const bool inForce = port == _portInForce;
        QColor fill = Qt::transparent;
        if (inForce) {
            fill = colors.primary;
            fill.setAlphaF(theme.isDark() ? kInForceTintDark : kInForceTintLight);
        } else if (i == _hovered) {
            fill = colors.onSurface;
            fill.setAlphaF(0.06f);
        }
        // Entries with neither state keep the transparent fill, alpha 0, and skip the rectangle.
        if (fill.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(entry, 6, 6);
        }
        TextStyle style = body;
        style.weight = inForce ? 700 : 400;
        painter.setFont(style.font(font()));
        painter.setPen(colors.onSurface);
        painter.drawText(entry.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::number(port));
    }
}
