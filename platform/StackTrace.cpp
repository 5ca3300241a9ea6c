/*
 * Captures at most 64 frames with execinfo and joins their symbol texts into one string.
 */
#include "platform/StackTrace.h"

#include <QStringList>
#include <cstdlib>
#include <execinfo.h>

QString currentStackTrace() {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    // The first frame is this function.
    for (int i = 1; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // One block holds the array and its texts, so one free suffices.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}
