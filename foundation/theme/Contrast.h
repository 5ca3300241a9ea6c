#pragma once

#include "foundation/theme/TextStyle.h"

#include <QColor>

// How well text of one colour reads on another, measured as WCAG 2 does: the ratio of the two
// relative luminances, each plus 0.05, from 1 (the same colour) to 21 (black on white).
namespace contrast {

// What text needs: 4.5:1, or 3:1 for large text (bold from 18 px, any weight from 24 px).
inline constexpr double kBodyText = 4.5;
inline constexpr double kLargeText = 3.0;

double relativeLuminance(const QColor& colour);
// Symmetric; both colours taken as opaque (compose translucent ones with `over` first).
double ratio(const QColor& text, const QColor& background);
// `top`, with its alpha, painted over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom);
bool isLargeText(const TextStyle& style);
double minimumFor(const TextStyle& style);

} // namespace contrast
