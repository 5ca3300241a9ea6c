#pragma once

#include "foundation/controls/PressableControl.h"
#include "foundation/locales/AppLocales.h"

// One language of the settings popup's grid: its own name; the current one has an accent
// border and bold text.
class LanguageButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    // The accent laid over the current language's background.
    static constexpr float kCurrentTint = 0.12f;

    explicit LanguageButton(AppLocale language, QWidget* parent = nullptr);

    const AppLocale& language() const { return _language; }
    bool isCurrent() const { return _current; }
    void setCurrent(bool current);

    QString labelText() const override { return _language.name; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    AppLocale _language;
    bool _current = false;
};
