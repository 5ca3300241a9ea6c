#include "app/presentation/home/PowerStatusIndicator.h"

#include "app/presentation/home/ServerStatusPresentation.h"
#include "foundation/theme/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

constexpr double kGlowOpacity = 0.3;
constexpr double kGlowBlur = 16;
constexpr double kGlowSpread = 2;
constexpr double kPulseStartOpacity = 0.5;

double iconOpacityFor(ServerStatus status) {
    return status == ServerStatus::starting || status == ServerStatus::stopping
               ? PowerStatusIndicator::kDimmedIconOpacity
               : 1.0;
}

double glowFor(ServerStatus status) {
    return status == ServerStatus::running ? 1.0 : 0.0;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

} // namespace

PowerStatusIndicator::PowerStatusIndicator(ServerStatus status, QWidget* parent)
    : QWidget(parent)
    , _status(status) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);

    _pulse.setStartValue(0.0);
    _pulse.setEndValue(1.0);
    _pulse.setDuration(kPulseMs);
    _pulse.setEasingCurve(QEasingCurve::OutCubic);
    // Repeats from 0 each time: the ring grows and fades, it never shrinks back.
    _pulse.setLoopCount(-1);
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });

    _change.setStartValue(0.0);
    _change.setEndValue(1.0);
    _change.setDuration(kChangeMs);
    connect(&_change, &QVariantAnimation::valueChanged, this, [this] { update(); });

    const ServerStatusPresentation& look = ServerStatusPresentation::of(status);
    _fromColor = _toColor = look.indicatorColor;
    _fromOpacity = _toOpacity = iconOpacityFor(status);
    _fromGlow = _toGlow = glowFor(status);
    updateAnimation();
}

void PowerStatusIndicator::setStatus(ServerStatus status) {
    if (status == _status)
        return;
    // The change starts from what is drawn now, so a quick second change does not jump.
    _fromColor = currentColor();
    _fromOpacity = currentIconOpacity();
    _fromGlow = currentGlow();
    _status = status;
    _toColor = ServerStatusPresentation::of(status).indicatorColor;
    _toOpacity = iconOpacityFor(status);
    _toGlow = glowFor(status);
    _change.stop();
    if (isVisible())
        _change.start();
    updateAnimation();
    update();
}

void PowerStatusIndicator::updateAnimation() {
    const bool wanted = ServerStatusPresentation::of(_status).pulse;
    if (wanted && !_pulseWanted) {
        _pulse.stop();
        _pulse.setCurrentTime(0);
        if (isVisible())
            _pulse.start();
    } else if (!wanted) {
        _pulse.stop();
        _pulse.setCurrentTime(0);
    }
    _pulseWanted = wanted;
}

double PowerStatusIndicator::pulseValue() const {
    return _pulseWanted ? _pulse.currentValue().toDouble() : 0.0;
}

QColor PowerStatusIndicator::currentColor() const {
    if (_change.state() != QAbstractAnimation::Running)
        return _toColor;
    return mix(_fromColor, _toColor, _change.currentValue().toDouble());
}

double PowerStatusIndicator::currentIconOpacity() const {
    if (_change.state() != QAbstractAnimation::Running)
        return _toOpacity;
    const double t = _change.currentValue().toDouble();
    return _fromOpacity + (_toOpacity - _fromOpacity) * t;
}

double PowerStatusIndicator::currentGlow() const {
    if (_change.state() != QAbstractAnimation::Running)
        return _toGlow;
    const double t = _change.currentValue().toDouble();
    return _fromGlow + (_toGlow - _fromGlow) * t;
}

void PowerStatusIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_pulseWanted && _pulse.state() == QAbstractAnimation::Paused)
        _pulse.resume();
    else if (_pulseWanted && _pulse.state() == QAbstractAnimation::Stopped)
        _pulse.start();
}

void PowerStatusIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (_pulse.state() == QAbstractAnimation::Running)
        _pulse.pause();
    if (_change.state() == QAbstractAnimation::Running)
        _change.stop();
}

void PowerStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QColor colour = currentColor();
    const double radius = kCircleDiameter / 2.0;

    // The glow: a shadow of the circle, spread 2 and blurred 16, fading out from its edge.
    if (const double glow = currentGlow(); glow > 0) {
        const double outer = radius + kGlowSpread + kGlowBlur / 2;
        QRadialGradient gradient(centre, outer);
        QColor strong = colour;
        strong.setAlphaF(float(kGlowOpacity * glow));
        QColor none = colour;
        none.setAlphaF(0);
        const double edge = (radius + kGlowSpread - kGlowBlur / 2) / outer;
        gradient.setColorAt(0, strong);
        gradient.setColorAt(edge, strong);
        gradient.setColorAt(1, none);
        // Only outside the circle: inside it the card shows through.
        QPainterPath halo;
        halo.setFillRule(Qt::OddEvenFill);
        halo.addEllipse(centre, outer, outer);
        halo.addEllipse(centre, radius, radius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPath(halo);
    }

    if (_pulseWanted) {
        const double v = pulseValue();
        QColor ring = colour;
        ring.setAlphaF(float((1 - v) * kPulseStartOpacity));
        const double ringRadius = (kCircleDiameter + 20 * v) / 2.0 - kRingStroke / 2;
        painter.setPen(QPen(ring, kRingStroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, ringRadius, ringRadius);
    }

    painter.setPen(QPen(colour, kCircleStroke));
    painter.setBrush(Qt::NoBrush);
    const double circleRadius = radius - kCircleStroke / 2;
    painter.drawEllipse(centre, circleRadius, circleRadius);

    painter.setOpacity(currentIconOpacity());
    const QPixmap icon = Icons::pixmap("power", colour, kIconSize, devicePixelRatioF());
    painter.drawPixmap(QPointF(centre.x() - kIconSize / 2.0, centre.y() - kIconSize / 2.0), icon);
}
