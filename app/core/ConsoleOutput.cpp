/*
 * Writes text to stdout as UTF-8 bytes.
 */
#include "app/core/ConsoleOutput.h"

#include <cstdio>

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    // Written by length, so embedded nulls survive.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
