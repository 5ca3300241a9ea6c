#pragma once

#include "app/models/ServerStatus.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

// The status circle in a 120 x 120 square: a ring 100 across in the status colour with the power
// icon inside; while running a soft glow and a pulse ring that grows to 120 while fading. The
// pulse runs only while the status is running and the widget is shown, so an idle or hidden
// window animates nothing. While it runs, about 30 times a second and only when the ring has
// visibly moved, the square is drawn in one copy of a picture made once per ring size: the
// indicator paints the card's colour beneath itself, so nothing behind it is drawn again, and
// no frame rasterises a shape.
class PowerStatusIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 120;
    static constexpr int kCircleDiameter = 100;
    static constexpr double kCircleStroke = 3;
    static constexpr double kRingStroke = 2;
    static constexpr int kIconSize = 44;
    static constexpr int kPulseMs = 1500;
    static constexpr int kChangeMs = 300;
    static constexpr double kDimmedIconOpacity = 0.6;
    // The ring grows 10 px in 1500 ms: at this rate it moves under a pixel a frame.
    static constexpr int kFrameMs = 33;
    // Ring sizes drawn, under half a pixel apart: a picture each while the server runs.
    static constexpr int kRingSteps = 24;

    explicit PowerStatusIndicator(ServerStatus status = ServerStatus::stopped, QWidget* parent = nullptr);

    // Applies a new status; the same status again changes nothing (the pulse keeps its phase).
    void setStatus(ServerStatus status);
    ServerStatus status() const { return _status; }

    // The status asks for the pulse (running).
    bool pulseWanted() const { return _pulseWanted; }
    // The pulse animation is ticking.
    bool isPulseRunning() const { return _frames.isActive(); }
    // 0..1 along the ease-out curve.
    double pulseValue() const;
    // What is drawn just now (mid-change during the 300 ms).
    QColor currentColor() const;
    double currentIconOpacity() const;
    double currentGlow() const;

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateAnimation();
    void startPulse();
    void stopPulse();
    void pulseFrame();
    // The ring size shown for the pulse's value; -1: no ring.
    int ringStep() const;
    // The whole square with the ring at `step`, made once for what is drawn now (colours, glow,
    // icon opacity, background, pixel ratio).
    const QPixmap& frame(int step);
    QPixmap render(int step) const;

    ServerStatus _status;
    bool _pulseWanted = false;
    // The pulse's phase: `_phaseMs` into the cycle when `_clock` started; the clock runs only
    // while the pulse does.
    QElapsedTimer _clock;
    qint64 _phaseMs = 0;
    QTimer _frames;
    int _drawnStep = -1;
    QList<QPixmap> _frameCache;
    QString _frameKey;
    // 0..1 from the drawing before the change to the new one.
    QVariantAnimation _change;
    QColor _fromColor;
    QColor _toColor;
    double _fromOpacity = 1;
    double _toOpacity = 1;
    double _fromGlow = 0;
    double _toGlow = 0;
};
