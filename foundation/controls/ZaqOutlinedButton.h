#pragma once

#include "foundation/controls/PressableControl.h"

#include <QByteArray>

// A full-width button with a 2 px accent border: an 18 px icon, an 8 px gap and the translated
// label in the accent text colour, centred.
class ZaqOutlinedButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kBorderWidth = 2;
    static constexpr int kPaddingHorizontal = 24;
    static constexpr int kPaddingVertical = 12;
    static constexpr int kIconSize = 18;
    static constexpr int kIconGap = 8;
    static constexpr float kHoverTint = 0.08f;

    ZaqOutlinedButton(const char* labelKey, QString iconName, QWidget* parent = nullptr);

    QByteArray labelKey() const { return _labelKey; }
    QString labelText() const override;
    QString iconName() const { return _iconName; }
    // Primary; faded when disabled.
    QColor contentColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray _labelKey;
    QString _iconName;
};
