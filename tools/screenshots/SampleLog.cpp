#include "tools/screenshots/SampleLog.h"

#include <QStringList>
#include <chrono>

QList<LogEntry> sampleLog(int count) {
    const QStringList messages{
        "[+] Device connected: 192.168.1.23 (app v2.1.0)", "[STATUS] Status requested by 192.168.1.23",
        "[POWER] SHUTDOWN requested by 192.168.1.23",      "[RESTART] RESTART requested by 192.168.1.40",
        "[SLEEP] SLEEP requested by 192.168.1.40",         "[-] Device disconnected: 192.168.1.23",
        "[?] Unknown command from 192.168.1.77: HELLO",    "Server started on port 8081",
    };
    QList<LogEntry> entries;
    const auto start = LogEntry::Clock::time_point(std::chrono::hours(24 * 20000)) + std::chrono::hours(9);
    for (int i = 0; i < count; ++i)
        entries.append(LogEntry(start + std::chrono::seconds(37 * i), messages[i % messages.size()]));
    return entries;
}
