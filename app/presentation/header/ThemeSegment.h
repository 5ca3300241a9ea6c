#pragma once

#include "foundation/theme/ThemeMode.h"

#include <QPointF>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

// Two options side by side, light (sun) and dark (moon). The selected one sits on a raised
// accent-coloured knob that slides over 200 ms; "system" raises neither and cannot be chosen.
class ThemeSegment : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOptionWidth = 44;
    static constexpr int kHeight = 32;
    static constexpr int kIconSize = 18;
    static constexpr int kAnimationMs = 200;

    explicit ThemeSegment(ThemeMode mode, QWidget* parent = nullptr);

    ThemeMode mode() const { return _mode; }
    // Shows `mode`, sliding the knob there.
    void setMode(ThemeMode mode);
    // The option drawn raised once the animation ends; none for system.
    std::optional<ThemeMode> highlightedMode() const;
    QRect optionRect(ThemeMode mode) const;
    bool isAnimating() const { return _animation.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on an option (also the one already shown).
    void modeChosen(ThemeMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // x: knob position (0 light, 1 dark); y: knob opacity (0 for system).
    static QPointF knobFor(ThemeMode mode);

    ThemeMode _mode;
    QPointF _knob;
    QVariantAnimation _animation;
};
