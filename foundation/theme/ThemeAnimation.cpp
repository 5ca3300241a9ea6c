/*
 * Drives a 0-to-1 animation whose value is the target theme's share in the blend given to
 * AppTheme::apply. animateTo fixes both ends before starting it. The end handler applies the exact
 * target before it emits finished, so listeners find the final theme in place.
 */
#include "foundation/theme/ThemeAnimation.h"

ThemeAnimation::ThemeAnimation(QObject* parent)
    : QObject(parent) {
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    _animation.setDuration(kDurationMs);
    _animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (_from && _to && _animation.state() == QAbstractAnimation::Running)
            AppTheme::apply(AppTheme::blend(*_from, *_to, value.toDouble()));
    });
    connect(&_animation, &QVariantAnimation::finished, this, [this] {
        if (_to)
            AppTheme::apply(*_to);
        Q_EMIT finished();
    });
}

void ThemeAnimation::animateTo(const AppTheme& target) {
    // An animation stopped mid-run does not emit its own finished signal, so the replaced target
    // is never applied.
    _animation.stop();
    if (AppTheme::current() == target) {
        // Already shown: blending a theme with itself would restyle every screen for nothing.
        _to = target;
        return;
    }
    _from = AppTheme::current();
    _to = target;
    if (_animation.duration() == 0) {
        AppTheme::apply(target);
        Q_EMIT finished();
        return;
    }
    _animation.start();
}

void ThemeAnimation::setDuration(int milliseconds) {
    _animation.setDuration(milliseconds);
}

bool ThemeAnimation::isRunning() const {
    return _animation.state() == QAbstractAnimation::Running;
}
