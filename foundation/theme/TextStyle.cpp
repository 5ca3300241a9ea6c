/*
 * Copies a font and sets a style's size, weight and letter spacing on it; `lineHeight` is not
 * carried over.
 */
#include "foundation/theme/TextStyle.h"

#include <QGuiApplication>

QFont TextStyle::font(const QFont& base) const {
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont TextStyle::font() const {
    return font(QGuiApplication::font());
}
