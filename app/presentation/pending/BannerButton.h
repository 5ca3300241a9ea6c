#pragma once

#include "foundation/controls/PressableControl.h"

#include <QByteArray>

// A compact button of the pending-action banner: filled in the primary colour for the main
// choice, or outlined. Its label is a localization key.
class BannerButton : public PressableControl {
    Q_OBJECT
public:
    enum class Kind { filled, outlined };

    static constexpr int kHeight = 38;
    static constexpr int kPaddingHorizontal = 18;
    static constexpr int kRadius = 10;

    BannerButton(const char* labelKey, Kind kind, QWidget* parent = nullptr);

    QByteArray labelKey() const { return _labelKey; }
    QString labelText() const;
    Kind kind() const { return _kind; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray _labelKey;
    Kind _kind;
};
