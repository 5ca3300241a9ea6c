/*
 * Supplies the light and dark palettes and computes the palettes between them. Each palette is
 * filled role by role, and some roles copy an earlier one, so assignment order matters. Blending
 * walks a list of member pointers and mixes each role's channels on its own.
 */
#include "foundation/theme/ThemeColors.h"

#include <array>

ThemeColors ThemeColors::light() {
    const QColor primary(0xDC, 0xA2, 0x4C);
    ThemeColors c;
    c.primary = primary;
    c.onPrimary = Qt::white;
    c.accentText = QColor(0x98, 0x66, 0x1E);
    // White reads on this at about 3.2:1, enough for large bold labels only; compactButtonFill is
    // deeper and reaches about 5.6:1.
    c.accentFill = QColor(0xC1, 0x83, 0x26);
    c.accentContainer = QColor(0xFC, 0xF5, 0xE9);
    c.compactButtonFill = QColor(0x8D, 0x5E, 0x1C);
    c.onCompactButtonFill = Qt::white;
    c.secondary = QColor(0xFF, 0xE0, 0x8F);
    c.onSecondary = QColor(0x2E, 0x2E, 0x2E);
    c.tertiary = QColor(0xF6, 0xF5, 0xF3);
    c.onTertiary = Qt::black;
    c.error = QColor(0xB0, 0x00, 0x20);
    c.onError = Qt::white;
    c.errorText = c.error;
    c.surface = QColor(0xFF, 0xFF, 0xFD);
    c.onSurface = QColor(0x1E, 0x1E, 0x1E);
    c.onSurfaceVariant = QColor(0x6B, 0x6B, 0x6B);
    // A copy, not a link: it has to come after onSurfaceVariant is set.
    c.onTintVariant = c.onSurfaceVariant;
    c.outline = QColor(0xBD, 0xBD, 0xBD);
    c.outlineVariant = QColor(0xE0, 0xE0, 0xE0);
    c.windowBackground = QColor(0xF6, 0xF5, 0xF3);
    // White on the brand amber reads at 2.3:1 only; the bar takes the filled button's amber.
    c.appBarBackground = c.accentFill;
    c.appBarText = Qt::white;
    // The light theme keeps the default card colour: the surface.
    c.cardBackground = c.surface;
    return c;
}

ThemeColors ThemeColors::dark() {
    ThemeColors c;
    c.primary = QColor(0xB2, 0x83, 0x3D);
    c.onPrimary = Qt::white;
    c.accentText = QColor(0xCA, 0xA1, 0x63);
    c.accentFill = c.primary;
    c.accentContainer = QColor(0x42, 0x3B, 0x31);
    // White would reach only about 3.4:1 on this amber, too little for small labels; the
    // near-black label reads at about 5.1:1.
    c.compactButtonFill = c.primary;
    c.onCompactButtonFill = QColor(0x1A, 0x1A, 0x1A);
    c.secondary = QColor(0x3A, 0x3A, 0x3A);
    c.onSecondary = QColor(0xE0, 0xE0, 0xE0);
    c.tertiary = QColor(0x12, 0x12, 0x12);
    c.onTertiary = QColor(0xE0, 0xE0, 0xE0);
    c.error = QColor(0xCF, 0x66, 0x79);
    // #2C2C2C reads at 3.9:1 on the error red; this grey reaches 4.5:1.
    c.onError = QColor(0x1A, 0x1A, 0x1A);
    // #CF6679 reads at 3.7:1 on the dark card.
    c.errorText = QColor(0xD8, 0x82, 0x91);
    c.surface = QColor(0x30, 0x30, 0x30);
    c.onSurface = QColor(0xEA, 0xEA, 0xEA);
    c.onSurfaceVariant = QColor(0xAB, 0xAB, 0xAB);
    // #ABABAB reads at 3.9:1 on the banner.
    c.onTintVariant = QColor(0xBD, 0xBD, 0xBD);
    c.outline = QColor(0x55, 0x55, 0x55);
    c.outlineVariant = QColor(0x44, 0x44, 0x44);
    c.windowBackground = QColor(0x12, 0x12, 0x12);
    // The bar and card repeat the values of surface and onSurface as literals, so a change to
    // those two does not reach them.
    c.appBarBackground = QColor(0x30, 0x30, 0x30);
    c.appBarText = QColor(0xEA, 0xEA, 0xEA);
    c.cardBackground = QColor(0x30, 0x30, 0x30);
    return c;
}

namespace {

// Interpolates each channel linearly and rounds it: halfway from the light primary (220, 162, 76)
// to the dark one (178, 131, 61) gives (199, 147, 69). At 0 and 1 the result is exactly `a` and
// `b`. A `t` outside 0..1 can push a channel past 0..255, which makes the QColor invalid.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto channel = [t](int x, int y) {
        return qRound(x + (y - x) * t);
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

} // namespace

ThemeColors ThemeColors::blend(const ThemeColors& from, const ThemeColors& to, double t) {
    // A new field of ThemeColors must be added here too: nothing checks the list against the
    // struct, and a role left out stays a default, invalid QColor in every blend.
    constexpr std::array roles{
        &ThemeColors::primary,
        &ThemeColors::onPrimary,
        &ThemeColors::accentText,
        &ThemeColors::accentFill,
        &ThemeColors::secondary,
        &ThemeColors::onSecondary,
        &ThemeColors::tertiary,
        &ThemeColors::onTertiary,
        &ThemeColors::error,
        &ThemeColors::onError,
        &ThemeColors::surface,
        &ThemeColors::onSurface,
        &ThemeColors::onSurfaceVariant,
        &ThemeColors::outline,
        &ThemeColors::outlineVariant,
        &ThemeColors::windowBackground,
        &ThemeColors::appBarBackground,
        &ThemeColors::appBarText,
        &ThemeColors::cardBackground,
        &ThemeColors::errorText,
        &ThemeColors::accentContainer,
        &ThemeColors::compactButtonFill,
        &ThemeColors::onCompactButtonFill,
        &ThemeColors::onTintVariant,
    };
    ThemeColors result;
    for (auto role : roles)
        result.*role = mix(from.*role, to.*role, t);
    return result;
}
