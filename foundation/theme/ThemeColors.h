#pragma once

#include <QColor>

// The colour roles of a theme, all opaque.
struct ThemeColors {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor tertiary;
    QColor onTertiary;
    QColor error;
    QColor onError;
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
