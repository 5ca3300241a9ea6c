#pragma once

#include "foundation/controls/PressableControl.h"

// An on/off switch that only asks: a click emits `toggleRequested` with the other position and
// the switch stays where it is until its owner calls `setChecked`.
class ToggleSwitch : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 22;

    explicit ToggleSwitch(QWidget* parent = nullptr);

    bool isChecked() const { return _checked; }
    void setChecked(bool checked);

    QSize sizeHint() const override { return {kWidth, kHeight}; }

Q_SIGNALS:
    void toggleRequested(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _checked = false;
};
