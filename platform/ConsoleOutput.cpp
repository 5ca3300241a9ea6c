/*
 * Formats text for standard output and writes it as UTF-8, by byte count rather than up to a
 * terminator.
 */
#include "platform/ConsoleOutput.h"

#include <cstdio>

namespace console {

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString listText(const QStringList& items) {
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace console
