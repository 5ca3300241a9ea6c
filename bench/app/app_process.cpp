// Halvane Desktop from outside, as a phone and the system see it: the test build's bundle (the
// recorder for every power program), offscreen, with a temporary HOME and free loopback ports.
//
//   halvane_bench_app start [runs]        cold start to the window shown, and a hidden start to
//                                         the first phone served (median of 10 runs by default)
//   halvane_bench_app idle [seconds]      a hidden application with no phones: CPU time and
//                                         wake-ups over 60 s by default, resident memory
//   halvane_bench_app power [commands]    a phone's "sleep" to the recorder's start: median and
//                                         99th percentile over 1,000 commands by default
//   halvane_bench_app all                 the three with their defaults
// Only the test build: its power programs are the recorder, so no command reaches the system.
#include <QByteArray>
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
#include <unistd.h>
#include <vector>

namespace {

const QString desktopProgram = QStringLiteral(HALVANE_DESKTOP);
const QByteArray kShown = "🪟 Window shown";

int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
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

// A run of the application in a HOME of its own.
class Desktop {
public:
    Desktop()
        : _serverPort(freePort()) {
        QSettings preferences(_home.filePath(".config/Halvane/Halvane Desktop.ini"), QSettings::IniFormat);
        preferences.setValue("server_port", _serverPort);
        preferences.sync();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", _home.path());
        environment.insert("XDG_CONFIG_HOME", _home.filePath(".config"));
        environment.insert("XDG_DATA_HOME", _home.filePath(".local/share"));
        environment.insert("XDG_CACHE_HOME", _home.filePath(".cache"));
        environment.insert("XDG_RUNTIME_DIR", _home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.remove("HALVANE_MINIMIZED");
        environment.insert("HALVANE_TEST_SINGLE_INSTANCE_PORT", QString::number(freePort()));
        _process.setProcessEnvironment(environment);
        _process.setWorkingDirectory(_home.path());
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        _process.setStandardErrorFile(QProcess::nullDevice());
    }
    ~Desktop() { stop(); }

    void start(const QStringList& arguments) {
        _process.start(desktopProgram, arguments);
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
    bool shown() {
        _output += _process.readAllStandardOutput();
        return _output.contains(kShown);
    }
    bool waitUntilServing(int milliseconds = 30000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds && _process.state() == QProcess::Running)
            if (answersStatus(_serverPort))
                return true;
        return false;
    }

    QProcess& process() { return _process; }
    qint64 pid() const { return _process.processId(); }
    int serverPort() const { return _serverPort; }
    QString homeFile(const QString& name) const { return _home.filePath(name); }

private:
    QTemporaryDir _home;
    int _serverPort;
    QProcess _process;
    QByteArray _output;
};

// Time on a CPU and time waiting for one, in ms, of every thread of `pid` so far.
struct CpuUse {
    double running = 0;
    double waiting = 0;
};

CpuUse cpuUse(qint64 pid) {
    CpuUse use;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = schedstat.readAll().simplified().split(' ');
        use.running += fields.value(0).toDouble() / 1e6;
        use.waiting += fields.value(1).toDouble() / 1e6;
    }
    return use;
}

struct StartFigures {
    double elapsed = -1; // ms until `done` held; -1 when it never did
    CpuUse cpu;          // of the application by then
};

// Starts the application with `arguments` and measures until `done` held.
template <typename Done> StartFigures timeUntil(const QStringList& arguments, Done done) {
    Desktop desktop;
    QElapsedTimer clock;
    clock.start();
    desktop.start(arguments);
    while (clock.elapsed() < 30000 && desktop.process().state() == QProcess::Running) {
        desktop.process().waitForReadyRead(1);
        if (done(desktop)) {
            const double elapsed = double(clock.nsecsElapsed()) / 1e6;
            return {elapsed, cpuUse(desktop.pid())};
        }
    }
    return {};
}

void coldStart(int runs) {
    std::vector<double> shownTimes;
    std::vector<double> servedTimes;
    std::vector<double> shownCpu;
    std::vector<double> servedCpu;
    std::vector<double> waits;
    for (int run = 0; run < runs; ++run) {
        // The window as a user starts it; the server as the hidden start (the default without a
        // display, and at log-in) starts it by itself.
        const StartFigures shown = timeUntil({}, [](Desktop& desktop) { return desktop.shown(); });
        const StartFigures served =
            timeUntil({"--minimized"}, [](Desktop& desktop) { return answersStatus(desktop.serverPort()); });
        if (shown.elapsed < 0 || served.elapsed < 0) {
            std::printf("  run %d: no window or no phone served within 30 s\n", run + 1);
            continue;
        }
        shownTimes.push_back(shown.elapsed);
        servedTimes.push_back(served.elapsed);
        shownCpu.push_back(shown.cpu.running);
        servedCpu.push_back(served.cpu.running);
        waits.push_back(shown.cpu.waiting);
        waits.push_back(served.cpu.waiting);
        // On a busy machine the time waiting for a CPU tells how much of the figure is not ours.
        std::printf("  run %2d: window shown %7.1f ms (CPU %5.1f, waiting for a CPU %6.1f); hidden start, "
                    "first phone served %7.1f ms (CPU %5.1f, waiting %6.1f)\n",
                    run + 1, shown.elapsed, shown.cpu.running, shown.cpu.waiting, served.elapsed,
                    served.cpu.running, served.cpu.waiting);
        std::fflush(stdout);
    }
    std::printf("Cold start (%zu runs): window shown median %.1f ms (min %.1f, max %.1f); first phone "
                "served median %.1f ms (min %.1f, max %.1f)\n",
                shownTimes.size(), percentile(shownTimes, 0.5), percentile(shownTimes, 0),
                percentile(shownTimes, 1), percentile(servedTimes, 0.5), percentile(servedTimes, 0),
                percentile(servedTimes, 1));
    std::printf("  CPU time of the application by then: median %.1f ms to the window, %.1f ms to the first "
                "phone; time waiting for a CPU: median %.1f ms\n",
                percentile(shownCpu, 0.5), percentile(servedCpu, 0.5), percentile(waits, 0.5));
}

// CPU ticks (user + system) of every thread of `pid`.
long long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime 14 and stime 15 (1-based over the whole line).
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// Context switches of every thread, as a count of wake-ups.
long long contextSwitches(qint64 pid) {
    long long total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

QByteArray statusField(qint64 pid, const QByteArray& name) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).simplified();
    return {};
}

void idle(int seconds) {
    Desktop desktop;
    desktop.start({"--minimized"});
    if (!desktop.waitUntilServing()) {
        std::printf("Idle: the application did not serve\n");
        return;
    }
    QThread::sleep(3); // past the start-up's own work
    const qint64 pid = desktop.pid();
    const long long ticksBefore = cpuTicks(pid);
    const long long switchesBefore = contextSwitches(pid);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const long long ticks = cpuTicks(pid) - ticksBefore;
    const long long switches = contextSwitches(pid) - switchesBefore;
    const double cpuMs = double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    std::printf("Idle, hidden, no phones, %d s: CPU %.0f ms (%.3f %%), %lld context switches (%.1f per "
                "second), resident %s (peak %s), %s threads\n",
                seconds, cpuMs, cpuMs / (10.0 * seconds), switches, double(switches) / seconds,
                statusField(pid, "VmRSS").constData(), statusField(pid, "VmHWM").constData(),
                statusField(pid, "Threads").constData());
}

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

void power(int commands) {
    Desktop desktop;
    desktop.start({"--minimized"});
    if (!desktop.waitUntilServing()) {
        std::printf("Power: the application did not serve\n");
        return;
    }
    QTcpSocket phone;
    phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(desktop.serverPort()));
    phone.waitForConnected(2000);
    phone.write("ZELK:2.2.0:subscribe");
    phone.waitForBytesWritten(2000);
    phone.waitForReadyRead(2000);
    phone.readAll();

    const QString record = desktop.homeFile("power-commands.log");
    std::vector<double> latencies;
    int lost = 0;
    for (int i = 0; i < commands; ++i) {
        const qint64 before = QFileInfo(record).size();
        QElapsedTimer clock;
        clock.start();
        phone.write("ZELK:2.2.0:sleep");
        phone.flush();
        bool seen = false;
        while (clock.elapsed() < 5000) {
            QFileInfo info(record);
            if (info.exists() && info.size() > before) {
                seen = true;
                break;
            }
            ::usleep(50);
        }
        if (seen)
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        else
            ++lost;
        phone.waitForReadyRead(0);
        phone.readAll();
        // A command while the program still runs starts no second copy: wait for it to end.
        QElapsedTimer ending;
        ending.start();
        while (hasChildren(desktop.pid()) && ending.elapsed() < 5000)
            ::usleep(200);
    }
    std::printf("Power command to the recorder (%d commands, %d lost): median %.2f ms, p99 %.2f ms, max "
                "%.2f ms\n",
                commands, lost, percentile(latencies, 0.5), percentile(latencies, 0.99),
                percentile(latencies, 1));
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString mode = arguments.value(0, "all");
    const int count = arguments.value(1).toInt();
    std::printf("Halvane Desktop: %s\n", qPrintable(desktopProgram));
    if (mode == "start" || mode == "all")
        coldStart(count > 0 && mode != "all" ? count : 10);
    if (mode == "idle" || mode == "all")
        idle(count > 0 && mode != "all" ? count : 60);
    if (mode == "power" || mode == "all")
        power(count > 0 && mode != "all" ? count : 1000);
    if (mode != "start" && mode != "idle" && mode != "power" && mode != "all") {
        std::fprintf(stderr, "usage: %s [start|idle|power|all] [count]\n", argv[0]);
        return 2;
    }
    return 0;
}
