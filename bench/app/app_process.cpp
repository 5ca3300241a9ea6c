// Halvane Desktop from outside, as a phone and the system see it, beside its floor: a bare Qt
// program (halvane_bench_bare_qt: QApplication, a QMainWindow of the same size and a QTcpServer
// that answers the phone protocol's status probe and heartbeat). Floor and product run by turns
// in the same run, after a warm-up pair whose figures are dropped; both figures are printed with
// their ratio (median and p90).
//
//   halvane_bench_app start [--rounds 10]       a hidden start (--minimized) to the first phone
//                                               served, and a start to the window mapped on an X
//                                               display of the benchmark's own (Xvfb)
//   halvane_bench_app idle [--rounds 3] [--seconds 30]
//                                               a hidden application: wake-ups (voluntary context
//                                               switches), CPU time and memory over the given time,
//                                               with no phone and with one subscribed phone
//   halvane_bench_app power [--rounds 5] [--commands 1000]
//                                               a phone's "sleep" to the recorder's start
//   halvane_bench_app shown [--rounds 3] [--seconds 30]
//                                               the window shown on the display, CPU with the
//                                               server stopped and then running (the status pulse)
//   Options: --offscreen (no X display: Qt's offscreen platform), --desktop <Halvane Desktop>
//
// start and idle run the build a user installs: the bundle of this build tree (configure it as
// Release), with its real program table. So they only ever send status probes and subscribe:
// never a power command. Run them through tools/safety/guarded.sh: as root it gives the run a
// network of its own, so the real single-instance port is free. power runs the test build, whose
// power programs are the recorder, beside the floor given the same recorder as its program; shown
// runs the test build too, which presses the start button once its window shows.
#include "bench/support/Comparison.h"
#include "bench/support/ProcessFigures.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

using halvane::bench::Comparison;

namespace {

const QString kBareQt = QStringLiteral(HALVANE_BARE_QT);
// The host's single-instance port: the real bundle always listens there.
constexpr quint16 kSingleInstancePort = 63291;

struct Options {
    QString mode = QStringLiteral("start");
    int rounds = -1; // the mode's default
    int seconds = 30;
    int commands = 1000;
    bool offscreen = false;
    QString desktop = QStringLiteral(HALVANE_DESKTOP);
};

Options parse(const QStringList& arguments) {
    Options options;
    int i = 0;
    if (!arguments.isEmpty() && !arguments[0].startsWith(u'-'))
        options.mode = arguments[i++];
    for (; i < arguments.size(); ++i) {
        const QString& name = arguments[i];
        const QString value = arguments.value(i + 1);
        if (name == "--offscreen") {
            options.offscreen = true;
            continue;
        }
        ++i;
        if (name == "--rounds")
            options.rounds = value.toInt();
        else if (name == "--seconds")
            options.seconds = value.toInt();
        else if (name == "--commands")
            options.commands = value.toInt();
        else if (name == "--desktop")
            options.desktop = value;
    }
    return options;
}

int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool listening(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// One status probe as a phone makes it; true when the server answered online.
bool answersStatus(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(200))
        return false;
    socket.write("ZELK:2.2.0:status");
    QByteArray reply;
    while (!reply.contains('\n') && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return reply == "ZELK:online\n";
}

// An X server of the benchmark's own; Xvfb picks a free display and writes its number.
class VirtualDisplay {
public:
    ~VirtualDisplay() {
        _xvfb.terminate();
        if (!_xvfb.waitForFinished(5000))
            _xvfb.kill();
        _xvfb.waitForFinished(2000);
    }
    bool start() {
        const QString numberFile = _scratch.filePath("display");
        _xvfb.start("/bin/sh",
                    {"-c", "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>\"$1\"",
                     "sh", numberFile});
        for (QDeadlineTimer deadline(20000); _name.isEmpty() && !deadline.hasExpired();) {
            QFile file(numberFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray number = file.readAll();
                if (number.endsWith('\n'))
                    _name = ":" + QString::fromLatin1(number.trimmed());
            }
            if (_name.isEmpty())
                QThread::msleep(20);
        }
        return !_name.isEmpty();
    }
    const QString& name() const { return _name; }

private:
    QTemporaryDir _scratch;
    QProcess _xvfb;
    QString _name;
};

// Watches the display's root window for a top-level window being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const QString& display) {
        _connection = xcb_connect(display.toLatin1().constData(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(_connection);
    }
    ~MapWatcher() { xcb_disconnect(_connection); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // True once a window has been mapped since the watcher began.
    bool mapped() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
            const bool map = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (map)
                return true;
        }
        return false;
    }

private:
    xcb_connection_t* _connection;
};

// One run of the floor or the product in a HOME of its own, serving phones on a free port.
class Run {
public:
    Run(bool product, const Options& options, const QString& display)
        : _product(product)
        , _program(product ? options.desktop : kBareQt)
        , _serverPort(freePort()) {
        QSettings preferences(_home.filePath(".config/Halvane/Halvane Desktop.ini"), QSettings::IniFormat);
        preferences.setValue("server_port", _serverPort);
        // A start as every start after the first: the one-time notice has been seen.
        preferences.setValue("migration_popup_shown", true);
        preferences.sync();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", _home.path());
        environment.insert("XDG_CONFIG_HOME", _home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", _home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", _home.filePath(".cache"));
        environment.insert("XDG_RUNTIME_DIR", _home.path());
        environment.remove("HALVANE_MINIMIZED");
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        // The real build would announce itself through this machine's Avahi, on its real network.
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + _home.filePath("no-system-bus"));
        if (display.isEmpty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", display);
        }
        _process.setProcessEnvironment(environment);
        _process.setWorkingDirectory(_home.path());
        _process.setStandardOutputFile(QProcess::nullDevice());
        _process.setStandardErrorFile(QProcess::nullDevice());
    }
    ~Run() { stop(); }

    void setEnvironment(const QString& name, const QString& value) {
        QProcessEnvironment environment = _process.processEnvironment();
        environment.insert(name, value);
        _process.setProcessEnvironment(environment);
    }

    void start(bool minimized, const QStringList& floorArguments = {}) {
        QStringList arguments;
        if (!_product)
            arguments << QString::number(_serverPort) << floorArguments;
        if (minimized)
            arguments << "--minimized";
        _process.start(_program, arguments);
        _process.waitForStarted(10000);
    }
    void stop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(_process.processId()), SIGTERM);
        if (!_process.waitForFinished(10000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }
    bool running() const { return _process.state() == QProcess::Running; }
    bool waitUntilServing(int milliseconds = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds && running())
            if (answersStatus(_serverPort))
                return true;
        return false;
    }

    pid_t pid() const { return static_cast<pid_t>(_process.processId()); }
    int serverPort() const { return _serverPort; }
    QString homeFile(const QString& name) const { return _home.filePath(name); }

private:
    bool _product;
    QString _program;
    QTemporaryDir _home;
    int _serverPort;
    QProcess _process;
};

// --- start -----------------------------------------------------------------------------------

struct StartFigures {
    double elapsedMs = -1; // until the goal was reached; -1 when it never was
    double cpuMs = 0;      // the program's CPU time by then
};

// Starts and measures until `reached` holds.
template <typename Reached> StartFigures timeUntil(Run& run, bool minimized, Reached reached) {
    QElapsedTimer clock;
    clock.start();
    run.start(minimized);
    while (clock.elapsed() < 30000 && run.running()) {
        if (reached()) {
            const double elapsed = double(clock.nsecsElapsed()) / 1e6;
            return {elapsed, halvane::bench::threadTimes(run.pid()).runningMs};
        }
        QThread::usleep(500);
    }
    return {};
}

int start(const Options& options) {
    std::unique_ptr<VirtualDisplay> display;
    if (!options.offscreen) {
        display = std::make_unique<VirtualDisplay>();
        if (!display->start()) {
            std::printf("Xvfb did not start; run with --offscreen for the hidden start alone\n");
            return 1;
        }
    }
    const QString displayName = display ? display->name() : QString();
    Comparison served{"hidden start (--minimized) to the first phone served (ms)", {}, {}};
    Comparison servedCpu{"  CPU time by then (ms)", {}, {}};
    Comparison mapped{"start to the window mapped on the X display (ms)", {}, {}};
    Comparison mappedCpu{"  CPU time by then (ms)", {}, {}};

    halvane::bench::alternate(options.rounds > 0 ? options.rounds : 10, [&](bool product, bool warmUp) {
        const char* side = product ? "Halvane Desktop" : "floor";
        {
            Run run(product, options, displayName);
            const StartFigures figures =
                timeUntil(run, true, [&] { return answersStatus(run.serverPort()); });
            std::printf("  %-16s%s hidden start, first phone served %7.1f ms (CPU %6.1f ms)\n", side,
                        warmUp ? " (warm-up)" : "", figures.elapsedMs, figures.cpuMs);
            if (!warmUp && figures.elapsedMs >= 0) {
                (product ? served.product : served.floor).push_back(figures.elapsedMs);
                (product ? servedCpu.product : servedCpu.floor).push_back(figures.cpuMs);
            }
        }
        if (!display)
            return;
        Run run(product, options, displayName);
        MapWatcher watcher(displayName);
        const StartFigures figures = timeUntil(run, false, [&] { return watcher.mapped(); });
        std::printf("  %-16s%s start, window mapped          %7.1f ms (CPU %6.1f ms)\n", side,
                    warmUp ? " (warm-up)" : "", figures.elapsedMs, figures.cpuMs);
        if (!warmUp && figures.elapsedMs >= 0) {
            (product ? mapped.product : mapped.floor).push_back(figures.elapsedMs);
            (product ? mappedCpu.product : mappedCpu.floor).push_back(figures.cpuMs);
        }
    });

    std::printf("\n%s\n", halvane::bench::machineConditions().c_str());
    halvane::bench::print(served);
    halvane::bench::print(servedCpu);
    if (display) {
        halvane::bench::print(mapped);
        halvane::bench::print(mappedCpu);
    }
    return 0;
}

// --- idle ------------------------------------------------------------------------------------

int idle(const Options& options) {
    std::unique_ptr<VirtualDisplay> display;
    if (!options.offscreen) {
        display = std::make_unique<VirtualDisplay>();
        if (!display->start()) {
            std::printf("Xvfb did not start; run with --offscreen\n");
            return 1;
        }
    }
    const QString displayName = display ? display->name() : QString();
    const QString window = QString::number(options.seconds) + " s";
    Comparison alone{
        ("wake-ups over " + window + ", hidden, no phone (voluntary context switches)").toStdString(),
        {},
        {}};
    Comparison withPhone{("wake-ups over " + window + " with one subscribed phone").toStdString(), {}, {}};
    Comparison cpu{("CPU time over " + window + ", no phone (ms)").toStdString(), {}, {}};
    Comparison memory{"resident memory, hidden, no phone (MB)", {}, {}};

    halvane::bench::alternate(options.rounds > 0 ? options.rounds : 3, [&](bool product, bool warmUp) {
        Run run(product, options, displayName);
        run.start(true);
        if (!run.waitUntilServing()) {
            std::printf("  %s did not serve\n", product ? "Halvane Desktop" : "floor");
            return;
        }
        QThread::sleep(3); // past the start-up's own work
        const pid_t pid = run.pid();
        auto before = halvane::bench::WakeUps::of(pid);
        const double cpuBefore = halvane::bench::threadTimes(pid).runningMs;
        QThread::sleep(static_cast<unsigned long>(options.seconds));
        const auto after = halvane::bench::WakeUps::of(pid);
        const long long atRest = after.since(before);
        const int ended = after.endedSince(before);
        const double cpuMs = halvane::bench::threadTimes(pid).runningMs - cpuBefore;
        const long resident = halvane::bench::residentKiB(pid);

        QTcpSocket phone;
        phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(run.serverPort()));
        phone.waitForConnected(2000);
        phone.write("ZELK:2.2.0:subscribe");
        phone.waitForBytesWritten(2000);
        phone.waitForReadyRead(2000); // "ZELK:ok\n"
        before = halvane::bench::WakeUps::of(pid);
        QThread::sleep(static_cast<unsigned long>(options.seconds));
        const long long subscribed = halvane::bench::WakeUps::of(pid).since(before);

        std::printf("  %-16s%s %lld wake-ups with no phone%s, %lld with one; CPU %.1f ms; %.1f MB\n",
                    product ? "Halvane Desktop" : "floor", warmUp ? " (warm-up)" : "", atRest,
                    ended ? " (some threads ended meanwhile)" : "", subscribed, cpuMs, resident / 1024.0);
        if (warmUp)
            return;
        (product ? alone.product : alone.floor).push_back(double(atRest));
        (product ? withPhone.product : withPhone.floor).push_back(double(subscribed));
        (product ? cpu.product : cpu.floor).push_back(cpuMs);
        (product ? memory.product : memory.floor).push_back(resident / 1024.0);
    });

    std::printf("\n%s\n", halvane::bench::machineConditions().c_str());
    for (const Comparison* comparison : {&alone, &withPhone, &cpu, &memory})
        halvane::bench::print(*comparison);
    return 0;
}

// --- power -----------------------------------------------------------------------------------

#ifdef HALVANE_DESKTOP_TEST_BUILD
// Whether `parent` has any child process right now.
bool hasChildren(qint64 parent) {
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry[0].isDigit())
            continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() == parent)
            return true;
    }
    return false;
}

// One side's round: a fresh process, a subscribed phone, `commands` sleeps one after the other.
std::vector<double> powerRound(bool product, const Options& options, int commands) {
    Options ours = options;
    // The test build: every power program is the recorder; the floor is given the same one.
    ours.desktop = QStringLiteral(HALVANE_DESKTOP_TEST_BUILD);
    Run run(product, ours, QString());
    run.start(true, {"--power-program", QStringLiteral(HALVANE_RECORDER_SCRIPT)});
    if (!run.waitUntilServing()) {
        std::printf("  %s did not serve\n", product ? "Halvane Desktop" : "floor");
        return {};
    }
    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(run.serverPort()));
    phone.waitForConnected(2000);
    phone.write("ZELK:2.2.0:subscribe");
    phone.waitForBytesWritten(2000);
    phone.waitForReadyRead(2000);
    phone.readAll();

    const QString record = run.homeFile("power-commands.log");
    std::vector<double> latencies;
    for (int i = 0; i < commands; ++i) {
        const qint64 before = QFileInfo(record).size();
        QElapsedTimer clock;
        clock.start();
        phone.write("ZELK:2.2.0:sleep");
        phone.flush();
        while (clock.elapsed() < 5000) {
            QFileInfo info(record);
            if (info.exists() && info.size() > before) {
                latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
                break;
            }
            ::usleep(50);
        }
        phone.waitForReadyRead(0);
        phone.readAll();
        // A command while the program still runs starts no second copy: wait for it to end.
        QElapsedTimer ending;
        ending.start();
        while (hasChildren(run.pid()) && ending.elapsed() < 5000)
            ::usleep(200);
    }
    const auto summary = halvane::bench::summarise(latencies);
    std::printf("  %-16s %zu of %d commands reached the recorder: median %.2f ms, p90 %.2f ms\n",
                product ? "Halvane Desktop" : "floor", latencies.size(), commands, summary.median,
                summary.p90);
    return latencies;
}

int power(const Options& options) {
    std::printf("Halvane Desktop (test build, the recorder for every power program): %s\n",
                HALVANE_DESKTOP_TEST_BUILD);
    Comparison latency{"a phone's sleep to the recorder's start (ms)", {}, {}};
    const int rounds = options.rounds > 0 ? options.rounds : 5;
    const int perRound = std::max(1, options.commands / rounds);
    halvane::bench::alternate(rounds, [&](bool product, bool warmUp) {
        std::vector<double> latencies = powerRound(product, options, warmUp ? 20 : perRound);
        if (!warmUp)
            (product ? latency.product : latency.floor)
                .insert((product ? latency.product : latency.floor).end(), latencies.begin(),
                        latencies.end());
    });
    std::printf("\n%s\n", halvane::bench::machineConditions().c_str());
    halvane::bench::print(latency);
    return 0;
}

// --- shown -----------------------------------------------------------------------------------

// The window shown with the server stopped (nothing animates), then a fresh start whose start
// button is pressed (the status pulse runs): CPU time as a share of one core.
int shown(const Options& options) {
    std::unique_ptr<VirtualDisplay> display;
    if (!options.offscreen) {
        display = std::make_unique<VirtualDisplay>();
        if (!display->start()) {
            std::printf("Xvfb did not start; run with --offscreen\n");
            return 1;
        }
    }
    const QString displayName = display ? display->name() : QString();
    Options ours = options;
    ours.desktop = QStringLiteral(HALVANE_DESKTOP_TEST_BUILD);
    const int seconds = std::max(1, options.seconds);
    const auto coreShare = [seconds](pid_t pid) {
        QThread::sleep(3); // past the start-up's own work
        const double before = halvane::bench::threadTimes(pid).runningMs;
        QThread::sleep(static_cast<unsigned long>(seconds));
        return (halvane::bench::threadTimes(pid).runningMs - before) / (10.0 * seconds);
    };
    std::vector<double> stopped;
    std::vector<double> running;
    const int rounds = options.rounds > 0 ? options.rounds : 3;
    for (int round = 0; round < rounds; ++round) {
        {
            Run run(true, ours, displayName);
            std::optional<MapWatcher> watcher;
            if (display)
                watcher.emplace(displayName);
            run.start(false);
            QElapsedTimer clock;
            clock.start();
            while (watcher && !watcher->mapped() && clock.elapsed() < 30000 && run.running())
                QThread::msleep(20);
            if (run.running())
                stopped.push_back(coreShare(run.pid()));
        }
        Run run(true, ours, displayName);
        run.setEnvironment("HALVANE_TEST_PRESS_START", "1");
        run.start(false);
        if (!run.waitUntilServing()) {
            std::printf("  the window's start button did not start the server\n");
            return 1;
        }
        running.push_back(coreShare(run.pid()));
        std::printf("  round %d: server stopped %.2f %% of a core, running %.2f %%\n", round + 1,
                    stopped.empty() ? -1.0 : stopped.back(), running.back());
    }
    const auto still = halvane::bench::summarise(stopped);
    const auto pulsing = halvane::bench::summarise(running);
    std::printf("\n%s\n", halvane::bench::machineConditions().c_str());
    std::printf("Shown window on %s, %d s each, median of %d: server stopped %.2f %% of a core, "
                "running (status pulse) %.2f %%; the pulse costs %.2f %%\n",
                display ? qPrintable("the X display " + displayName) : "the offscreen platform", seconds,
                rounds, still.median, pulsing.median, pulsing.median - still.median);
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Options options = parse(QCoreApplication::arguments().mid(1));
    std::printf("Halvane Desktop: %s (%s build)\nfloor: %s\n", qPrintable(options.desktop),
                HALVANE_BUILD_TYPE, qPrintable(kBareQt));
    if (options.mode == "start" || options.mode == "idle") {
        if (QStringLiteral(HALVANE_BUILD_TYPE) != QStringLiteral("Release"))
            std::printf(
                "note: not a Release build; the figures are not those of the build a user installs\n");
        // The real bundle listens on the real single-instance port: another copy there would be
        // asked to show its window instead.
        if (listening(kSingleInstancePort)) {
            std::printf("A Halvane Desktop runs on this machine (port %u); run the benchmark through "
                        "tools/safety/guarded.sh, which gives it a network of its own\n",
                        kSingleInstancePort);
            return 1;
        }
        std::printf("%s\n", halvane::bench::machineConditions().c_str());
        return options.mode == "start" ? start(options) : idle(options);
    }
#ifdef HALVANE_DESKTOP_TEST_BUILD
    if (options.mode == "power")
        return power(options);
    if (options.mode == "shown")
        return shown(options);
#endif
    std::fprintf(stderr, "usage: %s start|idle|power|shown [options]\n", argv[0]);
    return 2;
}
