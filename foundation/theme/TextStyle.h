#pragma once

#include <QFont>

// One step of the text scale. Sizes are logical pixels, so a style looks the same at any dpi and
// fits the fixed-size window.
struct TextStyle {
    int pixelSize = 15;
    int weight = 400;
    double letterSpacing = 0;
    // Multiple of the font size; 0 keeps the font's own.
    double lineHeight = 0;

    // `base` with this style's size, weight and spacing.
    QFont font(const QFont& base) const;
    // Application font with this style.
    QFont font() const;

    bool operator==(const TextStyle&) const = default;
};

// The text scale every theme shares.
struct TextScale {
    TextStyle headlineMedium{24, 600, 0.2};
    TextStyle headlineSmall{22, 600};
    TextStyle titleLarge{22, 600};
    TextStyle titleMedium{18, 600};
    TextStyle titleSmall{14, 700, 0.5};
    TextStyle bodyMedium{15, 400};
    TextStyle bodySmall{12, 400, 0, 1.3};
    TextStyle labelLarge{16, 600};
    TextStyle labelMedium{13, 500, 0.3};
    TextStyle labelSmall{10, 600, 0.5};

    bool operator==(const TextScale&) const = default;
};
