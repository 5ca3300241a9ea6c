#pragma once

#include "foundation/controls/PressableControl.h"

#include <QByteArray>

// A flat text button: the translated label in the on-surface-variant colour.
class ZaqTextButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kPaddingHorizontal = 12;
    static constexpr int kPaddingVertical = 8;
    // The label's colour laid over the background under the pointer: light enough that the label
    // still reads at 4.5:1 on the window.
    static constexpr float kHoverTint = 0.06f;

    explicit ZaqTextButton(const char* labelKey, QWidget* parent = nullptr);

    QByteArray labelKey() const { return _labelKey; }
    // A text shown as it stands instead of a key (for the few untranslated labels).
    void setLiteralLabel(QString text);
    QString labelText() const override;
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray _labelKey;
    QString _literal;
};
