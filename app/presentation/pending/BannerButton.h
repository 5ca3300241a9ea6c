#pragma once

#include "foundation/controls/PressableControl.h"

#include <QByteArray>
#include <QColor>

struct ThemeColors;

// A compact button of the banners and the Phones rows: filled for the main choice, or outlined in
// the accent. Its label is a localization key.
class BannerButton : public PressableControl {
    Q_OBJECT
public:
    enum class Kind { filled, outlined };

    static constexpr int kHeight = 38;
    static constexpr int kPaddingHorizontal = 18;
    static constexpr int kRadius = 10;

    struct Look {
        QColor background;
        QColor label;
    };

    BannerButton(const char* labelKey, Kind kind, QWidget* parent = nullptr);

    // The colours of the button's face and label in a state. The outlined face is the surface, so
    // the accent label reads on whatever tinted banner holds the button.
    static Look look(const ThemeColors& colors, Kind kind, bool hovered, bool down);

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
