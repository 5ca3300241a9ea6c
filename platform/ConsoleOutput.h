#pragma once

#include <QString>
#include <QStringList>

// The application's printed lines (its debug-print facility): one line on standard output,
// flushed at once so it shows up even when the output is a pipe or a file.
namespace console {

void printLine(const QString& line);

// [a, b]: the bracketed, comma-separated form in which printed lines show lists.
QString listText(const QStringList& items);

} // namespace console
