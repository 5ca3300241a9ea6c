/*
 * Captures at most 64 frames and numbers the kept ones from 0; the default skip of 1 drops this
 * function's own frame.
 */
#include "app/core/StackTrace.h"

#include <QStringList>
#include <cstdlib>
#include <execinfo.h>

QString currentStackTrace(int skipFrames) {
    constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = skipFrames; i < count; ++i)
        lines << QStringLiteral("#%1 %2").arg(i - skipFrames).arg(QString::fromLocal8Bit(symbols[i]));
    // backtrace_symbols allocates a single block, so one free releases every string.
    std::free(symbols);
    return lines.join(u'\n');
}
