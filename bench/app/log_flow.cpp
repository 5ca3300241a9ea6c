// The main screen (the real server control page with its log panel) while log entries arrive,
// offscreen in this process, and how late the event loop runs meanwhile.
//
//   halvane_bench_log_flow [entries] [per second]   (default 100 entries at 50 per second)
//
// A probe timer due every 2 ms notes how long after its due time it fired; the worst of those is
// the longest the screen could not draw or answer. A frame at 60 Hz lasts 16 ms.
#include "app/models/LogEntry.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/state/server/ServerState.h"
#include "foundation/theme/AppTheme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * double(values.size() - 1));
    return values[at];
}

// CPU time of this thread in ms: on a busy machine the elapsed figures include the time other
// programs held the CPU, this one is the work of the screen alone.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    const int perSecond = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

    AppTheme::apply(AppTheme::lightTheme());
    QWidget window;
    window.resize(935, 515);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new ServerControlPage(nullptr, nullptr);
    layout->addWidget(page);
    ServerState state =
        ServerState(ServerStatus::running, 8081)
            .copyWith({.ipAddress = QString("192.168.1.20"), .macAddress = QString("AA:BB:CC:DD:EE:01")});
    page->setState(state);
    window.show();
    for (int i = 0; i < 20; ++i) // let the first layout and paint settle
        QCoreApplication::processEvents();

    constexpr int probeMs = 2;
    std::vector<double> lateness;
    std::vector<double> updates;
    std::vector<double> updateCpu;
    QElapsedTimer clock;
    clock.start();
    qint64 due = probeMs;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(probeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateness.push_back(std::max<double>(0, double(now - due * 1'000'000) / 1e6));
        due = now / 1'000'000 + probeMs;
    });

    int sent = 0;
    QList<LogEntry> logs;
    QTimer feed;
    feed.setTimerType(Qt::PreciseTimer);
    feed.setInterval(1000 / perSecond);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        logs << LogEntry::now(QStringLiteral("[SLEEP] SLEEP requested by 192.168.1.%1").arg(sent % 250));
        while (logs.size() > ServerState::kMaxLogEntries)
            logs.removeFirst();
        state = state.copyWith({.logs = logs});
        QElapsedTimer update;
        update.start();
        const double cpuBefore = threadCpuMs();
        page->setState(state);
        // The layout and the painting this entry asks for, now rather than in a later turn.
        QCoreApplication::sendPostedEvents();
        updates.push_back(double(update.nsecsElapsed()) / 1e6);
        updateCpu.push_back(threadCpuMs() - cpuBefore);
        if (++sent == entries) {
            feed.stop();
            QTimer::singleShot(200, &application, &QCoreApplication::quit);
        }
    });
    due = clock.nsecsElapsed() / 1'000'000 + probeMs;
    probe.start();
    feed.start();
    application.exec();

    std::printf("Main screen, %d log entries at %d per second (offscreen, light theme)\n", entries,
                perSecond);
    std::printf("  event loop delay: worst %.2f ms, p99 %.2f ms, median %.2f ms (%zu probes every %d ms)\n",
                lateness.empty() ? 0 : *std::max_element(lateness.begin(), lateness.end()),
                percentile(lateness, 0.99), percentile(lateness, 0.5), lateness.size(), probeMs);
    std::printf("  one entry (state, layout, paint): worst %.2f ms, median %.2f ms\n",
                updates.empty() ? 0 : *std::max_element(updates.begin(), updates.end()),
                percentile(updates, 0.5));
    std::printf("  one entry, CPU time of the screen's thread: worst %.2f ms, median %.2f ms\n",
                updateCpu.empty() ? 0 : *std::max_element(updateCpu.begin(), updateCpu.end()),
                percentile(updateCpu, 0.5));
    return 0;
}
