/*
 * Builds a plausible server log for the pictures by cycling through a fixed conversation of two
 * phones and a stranger, stamping each entry at an even distance from the last.
 */
#include "tools/screenshots/SampleLog.h"

#include "contract/LogLines.h"

#include <QStringList>
#include <chrono>

namespace {

QString line(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr std::chrono::seconds kApart(9);

// The lookup result is dereferenced unchecked, so the command must be one the contract knows.
const contract::PowerCommand& power(std::string_view command) {
    return *contract::findPowerCommand(command);
}

} // namespace

QList<LogEntry> recentLog(int count) {
    // The clock is read once, which keeps the spacing exact: for a count of 3 the entries lie 27,
    // 18 and 9 seconds back.
    const LogEntry::Clock::time_point first = LogEntry::Clock::now() - kApart * count;
    const QStringList messages{
        line(contract::deviceConnectedLine("192.168.1.23", "2.2.0")),
        line(contract::statusCheckLine("192.168.1.23")),
        line(contract::powerRequestLine(power("sleep"), "192.168.1.23", false)),
        line(contract::deviceDisconnectedLine("192.168.1.23")),
        line(contract::deviceConnectedLine("192.168.1.40", "2.1.3")),
        line(contract::powerRequestLine(power("restart"), "192.168.1.40", false)),
        line(contract::unknownCommandLine("HELLO", "192.168.1.77")),
        line(contract::powerRequestLine(power("shutdown"), "192.168.1.40", true)),
        line(contract::deviceDisconnectedLine("192.168.1.40")),
    };
    QList<LogEntry> entries;
    // The tenth entry repeats the first message; a count of zero gives an empty list.
    for (int i = 0; i < count; ++i)
        entries.append(LogEntry(first + kApart * i, messages[i % messages.size()]));
    return entries;
}
