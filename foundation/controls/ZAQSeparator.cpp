/*
 * Fixes the gap's size and lets mouse events pass through.
 */
#include "foundation/controls/ZAQSeparator.h"

ZAQSeparator::ZAQSeparator(int height, QWidget* parent)
    : QWidget(parent)
    , _height(height) {
    setFixedSize(0, height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}
