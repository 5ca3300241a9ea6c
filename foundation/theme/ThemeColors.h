#pragma once

#include <QColor>

// The colour roles of a theme, all opaque.
struct ThemeColors {
    QColor primary;
    QColor onPrimary;
    // The brand amber is too light for text: text in the accent takes `accentText`, a shade of the
    // same hue that reads at 4.5:1 on the surfaces, and white text sits on `accentFill`, the amber
    // itself where white reads on it at 3:1 (the filled button's large bold label) and a deeper
    // shade where it does not. Rings, bars, icons and switches keep `primary`.
    QColor accentText;
    QColor accentFill;
    // A pale amber that `accentText` reads on at 4.5:1, behind small accent labels (chips).
    QColor accentContainer;
    // The compact buttons' fill and label: their small bold labels need 4.5:1, so light takes a
    // deeper amber under white and dark keeps the amber under near-black.
    QColor compactButtonFill;
    QColor onCompactButtonFill;
    // Secondary text on the accent-tinted banner, which is lighter than the surface in dark.
    QColor onTintVariant;
    QColor secondary;
    QColor onSecondary;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
    // Error text on surfaces: the error colour, or a shade of its hue where that reads below 4.5:1.
    QColor errorText;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor windowBackground;
    QColor appBarBackground;
    QColor appBarText;
    QColor cardBackground;

    static ThemeColors light();
    static ThemeColors dark();
    // Every role moved `t` (0..1) of the way from `from` to `to`.
    static ThemeColors blend(const ThemeColors& from, const ThemeColors& to, double t);

    bool operator==(const ThemeColors&) const = default;
};
