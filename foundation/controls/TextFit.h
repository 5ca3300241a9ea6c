#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

// Text cut to the room a control has. Controls that draw their own text elide through here, so
// the screenshot tool can list every text a picture shows cut (a translation too long for its
// place) instead of someone finding it by eye.
namespace textFit {

// `text` as `metrics` fits it into `width` pixels, with `mode`'s ellipsis where it does not fit.
QString elided(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int width);

// While on, every text `elided` had to cut is kept, whole, until taken. Off by default: the
// application keeps nothing.
void setRecording(bool on);
QStringList takeElided();

} // namespace textFit
