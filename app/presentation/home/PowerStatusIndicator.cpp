/*
 * Draws the status circle from two independent animations. _change blends colour, icon opacity and
 * glow after setStatus, while _frames ticks the pulse, whose position is computed from _phaseMs
 * and _clock. A paint turns the pulse into a ring step and asks frame for its picture, which
 * render draws only if the cache lacks it. Showing and hiding the widget starts and stops the
 * pulse without losing its phase.
 */
#include "app/presentation/home/PowerStatusIndicator.h"

#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/ServerStatusPresentation.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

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

// Blends each channel linearly: red 0.2 to 0.6 at t = 0.25 gives 0.3. Alpha is not blended; the
// result is opaque.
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
    // It paints the card's colour beneath itself: a frame of the pulse draws nothing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);

    _frames.setInterval(kFrameMs);
    // A coarse timer is enough, because the phase is read from the clock and not counted in ticks.
    _frames.setTimerType(Qt::CoarseTimer);
    connect(&_frames, &QTimer::timeout, this, &PowerStatusIndicator::pulseFrame);

    _change.setStartValue(0.0);
    _change.setEndValue(1.0);
    _change.setDuration(kChangeMs);
    connect(&_change, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });

    const ServerStatusPresentation& look = ServerStatusPresentation::of(status);
    _fromColor = _toColor = look.indicatorColor;
    _fromOpacity = _toOpacity = iconOpacityFor(status);
    _fromGlow = _toGlow = glowFor(status);
    // A wanted pulse is only noted while the widget is not visible; showEvent starts it.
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
    // Stopped only after the current values were read, since the getters return the target once it
    // is not running. The stop is needed too: start does nothing on a running animation.
    _change.stop();
    // A hidden widget skips the blend and takes the new look at once.
    if (isVisible())
        _change.start();
    updateAnimation();
    update();
}

void PowerStatusIndicator::updateAnimation() {
    const bool wanted = ServerStatusPresentation::of(_status).pulse;
    if (wanted && !_pulseWanted) {
        stopPulse();
        // Must follow stopPulse, which adds the elapsed time to the phase.
        _phaseMs = 0;
        if (isVisible())
            startPulse();
    } else if (!wanted) {
        stopPulse();
        _phaseMs = 0;
    }
    // Stored last, as the test above compares with the previous wish.
    _pulseWanted = wanted;
}

void PowerStatusIndicator::startPulse() {
    // Restarting the clock here would drop the time run since the last start.
    if (_frames.isActive())
        return;
    _clock.start();
    _frames.start();
}

void PowerStatusIndicator::stopPulse() {
    // Without this a second stop would add the clock's time again. The phase wraps: 1400 ms plus
    // 400 ms elapsed leaves 300 ms.
    if (!_frames.isActive())
        return;
    // Keeps the phase, so a pause resumes where it was.
    _phaseMs = (_phaseMs + _clock.elapsed()) % kPulseMs;
    _frames.stop();
}

double PowerStatusIndicator::pulseValue() const {
    if (!_pulseWanted)
        return 0.0;
    // While paused, only the stored phase counts, so the value stands still. Halfway, at 750 ms,
    // the curve gives 1 - 0.5^3 = 0.875, which is ring step 21 of 24.
    const qint64 phase = (_phaseMs + (_frames.isActive() ? _clock.elapsed() : 0)) % kPulseMs;
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return curve.valueForProgress(double(phase) / kPulseMs);
}

int PowerStatusIndicator::ringStep() const {
    return _pulseWanted ? int(std::lround(pulseValue() * kRingSteps)) : -1;
}

// From about 1090 ms of the 1500 ms the step stays at 24, so nothing is repainted until the cycle
// wraps.
void PowerStatusIndicator::pulseFrame() {
    // Late in a cycle the eased ring hardly moves: those frames are skipped.
    if (ringStep() != _drawnStep)
        update();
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
    if (_pulseWanted)
        startPulse();
}

void PowerStatusIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopPulse();
    // The getters return the targets from here on, so the widget is shown again in its final look.
    if (_change.state() == QAbstractAnimation::Running)
        _change.stop();
}

// The returned reference points into the cache and holds until a later call rebuilds it.
const QPixmap& PowerStatusIndicator::frame(int step) {
    const QString key = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(currentColor().name(), MainCardSection::cardColor().name())
                            .arg(currentGlow())
                            .arg(currentIconOpacity())
                            .arg(devicePixelRatioF());
    // The key covers what the picture depends on apart from the step. During a status change it
    // differs from frame to frame, so pictures are then drawn anew.
    if (key != _frameKey) {
        _frameKey = key;
        // Slot 0 is for no ring (step -1), slots 1 to 25 for steps 0 to 24.
        _frameCache = QList<QPixmap>(kRingSteps + 2);
    }
    QPixmap& made = _frameCache[step + 1];
    if (made.isNull())
        made = render(step);
    return made;
}

QPixmap PowerStatusIndicator::render(int step) const {
    const QColor colour = currentColor();
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: at ratio 2 it is 240 x 240, while the drawing below still uses 120 x
    // 120 coordinates.
    QPixmap picture(QSize(kSize, kSize) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(MainCardSection::cardColor());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kSize / 2.0, kSize / 2.0);
    const double radius = kCircleDiameter / 2.0;

    // The glow: a shadow of the circle, spread 2 and blurred 16, fading out from its edge.
    if (const double glow = currentGlow(); glow > 0) {
        // 50 + 2 + 8 = 60, half the square, so the glow ends exactly at the widget's border.
        const double outer = radius + kGlowSpread + kGlowBlur / 2;
        QRadialGradient gradient(centre, outer);
        QColor strong = colour;
        strong.setAlphaF(float(kGlowOpacity * glow));
        QColor none = colour;
        none.setAlphaF(0);
        // Full strength lasts up to radius 44, that is 44 / 60 or about 0.73 of the gradient, then
        // fades to nothing at 60.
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

    // The pulse ring grows from 100 to 120 across while it fades from half to nothing.
    if (step >= 0) {
        const double v = double(step) / kRingSteps;
        QColor ring = colour;
        ring.setAlphaF(float((1 - v) * kPulseStartOpacity));
        // The stroke is centred on its path, so half of it is taken off: the path runs from radius
        // 49 to 59 and the outer edge from 50 to 60.
        const double ringRadius = (kCircleDiameter + 20 * v) / 2.0 - kRingStroke / 2;
        painter.setPen(QPen(ring, kRingStroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, ringRadius, ringRadius);
    }

    painter.setPen(QPen(colour, kCircleStroke));
    painter.setBrush(Qt::NoBrush);
    const double circleRadius = radius - kCircleStroke / 2;
    painter.drawEllipse(centre, circleRadius, circleRadius);

    // Applies to what is drawn after it, so the icon comes last and the rings keep their own
    // opacity.
    painter.setOpacity(currentIconOpacity());
    const QPixmap icon = Icons::pixmap("power", colour, kIconSize, ratio);
    painter.drawPixmap(QPointF(centre.x() - kIconSize / 2.0, centre.y() - kIconSize / 2.0), icon);
    return picture;
}

void PowerStatusIndicator::paintEvent(QPaintEvent*) {
    // Recorded for pulseFrame, which repaints only when the step differs from this one.
    _drawnStep = ringStep();
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame(_drawnStep));
}
