#pragma once

#include <QStringList>

class QWidget;

// The texts `root` shows cut, one line each saying which and by how much: a label narrower or
// shorter than its text, a control narrower than its label or shorter than its wrapped text,
// and what the controls that draw their own text had to elide since the last call (recorded
// through textFit). Only what a user can see counts.
QStringList cutTexts(QWidget* root);
