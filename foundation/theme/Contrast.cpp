/*
 * Computes contrast from colours: channels are made linear, weighted into a luminance, and two
 * luminances are compared as a ratio.
 */
#include "foundation/theme/Contrast.h"

#include <algorithm>
#include <cmath>

namespace contrast {

namespace {

// Undoes the sRGB curve for a channel from 0 to 1; 0.5 becomes about 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratio(const QColor& text, const QColor& background) {
    const double a = relativeLuminance(text);
    const double b = relativeLuminance(background);
    // Putting the lighter one on top makes argument order irrelevant, and 0.05 keeps the divisor
    // above zero: 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor over(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    const auto channel = [alpha](double up, double down) {
        return up * alpha + down * (1 - alpha);
    };
    // The result is opaque; half-transparent black over white gives about 0.5 per channel.
    return QColor::fromRgbF(float(channel(top.redF(), bottom.redF())),
                            float(channel(top.greenF(), bottom.greenF())),
                            float(channel(top.blueF(), bottom.blueF())));
}

bool isLargeText(const TextStyle& style) {
    // At 18 px, weight 600 counts as large and 400 does not.
    return style.pixelSize >= 24 || (style.pixelSize >= 18 && style.weight >= 600);
}

double minimumFor(const TextStyle& style) {
    return isLargeText(style) ? kLargeText : kBodyText;
}

} // namespace contrast
