/*
 * Draws a two-option switch for light and dark with a knob that slides between them. The state is
 * _mode, while _knob holds what is on screen: x is the place from 0 to 1 and y the opacity.
 * setMode() changes the mode at once and starts an animation that moves _knob towards knobFor(),
 * repainting at each step. A press goes through setMode() first and is then announced with
 * modeChosen.
 */
#include "app/presentation/header/ThemeSegment.h"

#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QMouseEvent>
#include <QPainter>

ThemeSegment::ThemeSegment(ThemeMode mode, QWidget* parent)
    : QWidget(parent)
    , _mode(mode)
    , _knob(knobFor(mode)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    _animation.setDuration(kAnimationMs);
    _animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _knob = value.toPointF();
        update();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
}

// The system mode belongs to neither option, so its knob rests in the middle with zero opacity and
// is not drawn.
QPointF ThemeSegment::knobFor(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return {0, 1};
    case ThemeMode::dark:
        return {1, 1};
    case ThemeMode::system:
        break;
    }
    return {0.5, 0};
}

void ThemeSegment::setMode(ThemeMode mode) {
    if (mode == _mode)
        return;
    _mode = mode;
    // Starts from the knob as it is now, so a change in the middle of an animation goes on from
    // there without a jump.
    QPointF from = _knob;
    const QPointF to = knobFor(mode);
    // From nothing raised the knob fades in where it lands rather than sliding from the middle.
    if (from.y() == 0)
        from.setX(to.x());
    _animation.stop();
    _animation.setStartValue(from);
    _animation.setEndValue(to);
    _animation.start();
}

std::optional<ThemeMode> ThemeSegment::highlightedMode() const {
    if (_mode == ThemeMode::system)
        return std::nullopt;
    return _mode;
}

QRect ThemeSegment::optionRect(ThemeMode mode) const {
    // The system mode has no rectangle of its own and would get the light one; the calls here pass
    // only light and dark.
    const int index = mode == ThemeMode::dark ? 1 : 0;
    return QRect(2 + index * kOptionWidth, 2, kOptionWidth, kHeight - 4);
}

QSize ThemeSegment::sizeHint() const {
    return QSize(2 * kOptionWidth + 4, kHeight);
}

void ThemeSegment::mousePressEvent(QMouseEvent* event) {
    // Other buttons take the default handling. A left press in the 2-pixel border hits neither
    // option and changes nothing.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    for (ThemeMode option : {ThemeMode::light, ThemeMode::dark}) {
        if (optionRect(option).contains(event->position().toPoint())) {
            // Set before the signal, so a receiver already finds the new mode. Pressing the
            // current option starts no animation but still sends the signal, which lets a choice
            // be confirmed again.
            setMode(option);
            Q_EMIT modeChosen(option);
            return;
        }
    }
}

void ThemeSegment::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    painter.setPen(Qt::NoPen);
    QColor trackColor = colors.onSurfaceVariant;
    trackColor.setAlphaF(0.12f);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const QRectF lightRect = optionRect(ThemeMode::light);
    // The light option's place is the origin: an x of 0.5 moves the knob by half an option's
    // width, and 1 puts it on the dark one.
    const QRectF knob = lightRect.translated(_knob.x() * kOptionWidth, 0);
    if (_knob.y() > 0) {
        // Fades shadow and knob together; it must be back at 1 before the icons are drawn, or they
        // would fade too.
        painter.setOpacity(_knob.y());
        // A soft shadow under the raised knob.
        QColor shadow(0, 0, 0, 40);
        painter.setBrush(shadow);
        painter.drawRoundedRect(knob.translated(0, 1), knob.height() / 2, knob.height() / 2);
        painter.setBrush(colors.primary);
        painter.drawRoundedRect(knob, knob.height() / 2, knob.height() / 2);
        painter.setOpacity(1);
    }

    const qreal ratio = devicePixelRatioF();
    const auto drawIcon = [&](ThemeMode option, const QString& name) {
        const QRectF area = optionRect(option);
        // How much of the knob covers this option decides the icon's colour.
        const qreal cover = _knob.y() * qMax<qreal>(0, 1 - qAbs(area.x() - knob.x()) / kOptionWidth);
        // With the knob fully opaque at x = 0.25, the light option is covered by 0.75 and takes
        // the onPrimary colour, while the dark one is at 0.25 and keeps the plain one. A knob
        // still faint counts for less, so the colour changes only once it can be seen behind the
        // icon.
        const QColor color = cover > 0.5 ? colors.onPrimary : colors.onSurfaceVariant;
        const QPixmap icon = Icons::pixmap(name, color, kIconSize, ratio);
        painter.drawPixmap(QPointF(area.center().x() - kIconSize / 2.0, area.center().y() - kIconSize / 2.0),
                           icon);
    };
    drawIcon(ThemeMode::light, QStringLiteral("sun"));
    drawIcon(ThemeMode::dark, QStringLiteral("moon"));
}
