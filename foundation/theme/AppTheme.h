#pragma once

#include "foundation/theme/TextStyle.h"
#include "foundation/theme/ThemeColors.h"
#include "foundation/theme/ThemeMode.h"

#include <QPalette>

// A complete look: colour roles and the text scale. Controls draw from `AppTheme::current()`
// and restyle on `ThemeNotifier::themeChanged`; `apply` also sets the application palette and
// font, so plain Qt widgets follow.
class AppTheme {
public:
    static constexpr int kButtonRadius = 12;
    static constexpr int kButtonPaddingHorizontal = 20;
    static constexpr int kButtonPaddingVertical = 14;

    AppTheme(bool dark, ThemeColors colors, TextScale text = {});

    static const AppTheme& lightTheme();
    static const AppTheme& darkTheme();
    // "system" cannot follow the desktop's later changes (Qt 6.4 has no colour-scheme API): it is
    // dark when the platform palette's window colour was dark (lightness below half) before the
    // first theme was applied, and light otherwise.
    static const AppTheme& forMode(ThemeMode mode);
    static bool systemPrefersDark();

    // The theme in force; while a theme change animates, a blend of the two.
    static const AppTheme& current();
    // Makes `theme` current, sets the application palette and font and tells every control.
    static void apply(const AppTheme& theme);
    static AppTheme blend(const AppTheme& from, const AppTheme& to, double t);

    bool isDark() const { return _dark; }
    const ThemeColors& colors() const { return _colors; }
    const TextScale& text() const { return _text; }
    QPalette palette() const;
    // Slim scroll bars without arrows, in the outline colours, for scrolling lists and boxes.
    QString scrollBarStyleSheet() const;
    // The families tried in order, so every language has glyphs.
    static QStringList fontFamilies();

    bool operator==(const AppTheme&) const = default;

private:
    bool _dark = false;
    ThemeColors _colors;
    TextScale _text;
};
