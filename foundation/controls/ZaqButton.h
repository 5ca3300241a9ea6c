#pragma once

#include "foundation/controls/PressableControl.h"

#include <QByteArray>
#include <QVariantAnimation>

// The full-width raised main button. Its label is a localization key. Disabled: faded
// background and label, flat, presses ignored. Loading: a spinner in the label's colour
// replaces the label and presses are ignored; the colours stay those of the enabled state.
class ZaqButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kSpinnerSize = 24;
    static constexpr double kSpinnerStroke = 2.5;

    explicit ZaqButton(const char* labelKey, QWidget* parent = nullptr);

    void setLabelKey(const char* labelKey);
    QByteArray labelKey() const { return _labelKey; }
    // A text shown as it stands instead of a key (for the few untranslated labels).
    void setLiteralLabel(QString text);
    QString labelText() const override;

    void setLoading(bool loading);
    bool isLoading() const { return _loading; }

    bool acceptsPresses() const override;

    // What is drawn, from the current theme and the state.
    QColor backgroundColor() const;
    QColor labelColor() const;
    int elevation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateSpinner();

    QByteArray _labelKey;
    QString _literal;
    bool _loading = false;
    QVariantAnimation _spin;
};
