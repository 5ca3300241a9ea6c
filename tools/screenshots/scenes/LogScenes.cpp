// The log panel at its width in the window, full and empty.
#include "app/models/LogEntry.h"
#include "app/presentation/logs/LogsDrawer.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QHBoxLayout>
#include <chrono>

namespace {

constexpr QSize kPanel(370, 515);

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

QWidget* panel(QWidget* window, int entries) {
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* drawer = new LogsDrawer([] {});
    drawer->setEntries(sampleLog(entries));
    layout->addWidget(drawer);
    return nullptr;
}

const SceneRegistry::Registration registration({
    {"logs-100-entries", kPanel,
     [](QWidget* w) {
         return panel(w, 100);
     }},
    {"logs-empty", kPanel,
     [](QWidget* w) {
         return panel(w, 0);
     }},
});

} // namespace
