#pragma once

#include "foundation/controls/PressableControl.h"

// The copy icon of an info row. Under the pointer and when pressed it takes the rounded tint the
// other controls take, not the square frame of a tool button.
class CopyButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kIconSize = 18;
    static constexpr int kSize = kIconSize + 10;
    static constexpr int kRadius = 8;

    explicit CopyButton(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
