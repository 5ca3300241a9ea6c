#pragma once

#include <QString>

// One line on standard output, flushed at once so a pipe sees it while the process runs.
void printLine(const QString& line);
