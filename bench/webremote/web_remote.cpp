// The web remote of Halvane Desktop from outside, as browsers and scripts use it, beside the phone
// protocol in the same run: the test build's bundle (the recorder for every power program),
// hidden, offscreen, with a temporary HOME and free loopback ports.
//
//   halvane_bench_web_remote power [commands]   a paired POST /api/power/sleep to the recorder's
//                                               line, and a phone's "sleep" to it: median and
//                                               99th percentile over 300 commands by default
//   halvane_bench_web_remote status [seconds]   requests a second for GET /api/status and for the
//                                               command server's status probe, 4 clients for 5 s
//                                               each by default, one request per connection
//   halvane_bench_web_remote all                both with their defaults
//
// Each request comes from an address of its own in 127.0.0.0/8, as from many browsers, so the
// web remote's limit of 10 requests a second per address never refuses one: the figures are what
// the server can do, its per-address bookkeeping included.
// Only the test build: its power programs are the recorder, so no command reaches the system.
#include "tests/support/FreePort.h"
#include "tests/support/HttpExchange.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using halvane::test::exchangeHttp;
using halvane::test::HttpAnswer;
using halvane::test::httpRequest;
using namespace std::chrono_literals;

namespace {

const QString desktopProgram = QStringLiteral(HALVANE_DESKTOP);

// Outside the ephemeral range: the benchmark's own thousands of connections take those ports.
int freePort() {
    return halvane::test::freeLoopbackPort();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

// A new loopback address for each request: 127.1.0.1, 127.1.0.2, …
std::string nextSource() {
    static std::atomic<unsigned> counter{0};
    const unsigned n = counter++ % (250u * 250u * 250u);
    return "127." + std::to_string(1 + n / 62500) + "." + std::to_string((n / 250) % 250) + "." +
           std::to_string(1 + n % 250);
}

// One phone's message; what the server wrote until it closed.
QByteArray askPhone(int port, const QByteArray& message, const char* source) {
    return exchangeHttp(port, message, 5s, source).raw;
}

// A run of the test build in a HOME of its own, its web remote on a port of its own.
class Desktop {
public:
    Desktop()
        : _serverPort(freePort())
        , _webPort(freePort()) {
        QSettings preferences(_home.filePath(".config/Halvane/Halvane Desktop.ini"), QSettings::IniFormat);
        preferences.setValue("server_port", _serverPort);
        preferences.setValue("web_remote_port", _webPort);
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
        // Its log, shown when the benchmark cannot start.
        _process.setStandardErrorFile(_home.filePath("desktop.log"));
    }
    ~Desktop() {
        if (_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(_process.processId()), SIGTERM);
        if (!_process.waitForFinished(10000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // Started hidden, serving phones, and paired with one browser; otherwise the step that failed.
    QString startPaired() {
        _process.start(desktopProgram, {"--minimized"});
        if (!_process.waitForStarted(10000))
            return QStringLiteral("the application did not start");
        QElapsedTimer clock;
        clock.start();
        while (askPhone(_serverPort, "ZELK:2.2.0:status", "127.0.0.1") != "ZELK:online\n")
            if (clock.elapsed() > 30000)
                return QStringLiteral("the command server did not answer within 30 s");
        _process.write("web-pair\n");
        const QByteArray prefix = "🌐 Pairing address: ";
        QByteArray output;
        while (!output.contains(prefix) || !output.mid(output.indexOf(prefix)).contains('\n')) {
            if (clock.elapsed() > 40000 || _process.state() != QProcess::Running)
                return QStringLiteral("no pairing address was printed: ") + QString::fromUtf8(output);
            _process.waitForReadyRead(1000);
            output += _process.readAllStandardOutput();
        }
        const QByteArray line = output.mid(output.indexOf(prefix) + prefix.size()).split('\n').first();
        const QByteArray code = line.mid(line.indexOf("#pair=") + 6).trimmed();
        const QByteArray body =
            QJsonDocument(QJsonObject{{"code", QString::fromLatin1(code)}, {"name", "bench"}}).toJson();
        const HttpAnswer paired =
            exchangeHttp(_webPort, httpRequest("POST", "/api/pair", _webPort, {}, body));
        _token = paired.json().value("token").toString().toLatin1();
        return _token.isEmpty() ? QStringLiteral("pairing refused: %1").arg(paired.status) : QString();
    }

    int serverPort() const { return _serverPort; }
    int webPort() const { return _webPort; }
    const QByteArray& token() const { return _token; }
    QString record() const { return _home.filePath("power-commands.log"); }
    QByteArray logTail() const {
        QFile log(_home.filePath("desktop.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(3000) : QByteArray();
    }
    qint64 pid() const { return _process.processId(); }

private:
    QTemporaryDir _home;
    int _serverPort;
    int _webPort;
    QProcess _process;
    QByteArray _token;
};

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

// Waits until the recorder started for the last command has ended: a command while the program
// still runs starts no second copy.
void settle(qint64 pid) {
    QElapsedTimer ending;
    ending.start();
    while (hasChildren(pid) && ending.elapsed() < 5000)
        ::usleep(200);
}

// Runs `send` (which starts one command) and returns the ms until the recorder wrote its line;
// negative when it did not within 5 s.
template <typename Send> double untilRecorded(const QString& record, Send send) {
    const qint64 before = QFileInfo(record).size();
    QElapsedTimer clock;
    clock.start();
    send();
    while (clock.elapsed() < 5000) {
        const QFileInfo info(record);
        if (info.exists() && info.size() > before)
            return double(clock.nsecsElapsed()) / 1e6;
        ::usleep(50);
    }
    return -1;
}

void report(const char* what, const std::vector<double>& latencies, int lost) {
    std::printf("  %-34s median %6.2f ms, p99 %6.2f ms, max %7.2f ms (%zu commands, %d lost)\n", what,
                percentile(latencies, 0.5), percentile(latencies, 0.99), percentile(latencies, 1),
                latencies.size(), lost);
}

void power(Desktop& desktop, int commands) {
    std::vector<double> web;
    std::vector<double> phone;
    int webLost = 0;
    int phoneLost = 0;
    const QByteArray sleep = httpRequest("POST", "/api/power/sleep", desktop.webPort(),
                                         {{"Authorization", "Bearer " + desktop.token()}});
    for (int i = 0; i < commands; ++i) {
        // Turn about, so both see the same machine.
        std::thread browser;
        const double webTime = untilRecorded(desktop.record(), [&] {
            browser = std::thread([&desktop, &sleep, source = nextSource()] {
                exchangeHttp(desktop.webPort(), sleep, 5s, source.c_str());
            });
        });
        browser.join();
        if (webTime < 0)
            ++webLost;
        else
            web.push_back(webTime);
        settle(desktop.pid());
        std::thread phoneThread;
        const double phoneTime = untilRecorded(desktop.record(), [&] {
            phoneThread = std::thread([port = desktop.serverPort(), source = nextSource()] {
                askPhone(port, "Sleep", source.c_str());
            });
        });
        phoneThread.join();
        if (phoneTime < 0)
            ++phoneLost;
        else
            phone.push_back(phoneTime);
        settle(desktop.pid());
    }
    std::printf("Power command to the recorder's line:\n");
    report("web remote (POST /api/power/sleep)", web, webLost);
    report("phone (one-word Sleep)", phone, phoneLost);
    std::printf("  ratio of medians web/phone: %.2f\n", percentile(web, 0.5) / percentile(phone, 0.5));
}

// Requests a second with `clients` threads each sending `ask` back to back for `seconds`.
template <typename Ask> double throughput(int clients, int seconds, Ask ask, int& failures) {
    std::atomic<long> done{0};
    std::atomic<long> failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    QElapsedTimer clock;
    clock.start();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            while (!stop) {
                if (ask(nextSource()))
                    ++done;
                else
                    ++failed;
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    failures = static_cast<int>(failed);
    return double(done) / (double(clock.nsecsElapsed()) / 1e9);
}

void status(Desktop& desktop, int seconds) {
    constexpr int clients = 4;
    const QByteArray request = httpRequest("GET", "/api/status", desktop.webPort(),
                                           {{"Authorization", "Bearer " + desktop.token()}});
    int webFailures = 0;
    int phoneFailures = 0;
    const double web = throughput(
        clients, seconds,
        [&](const std::string& source) {
            return exchangeHttp(desktop.webPort(), request, 5s, source.c_str()).status == 200;
        },
        webFailures);
    const double phone = throughput(
        clients, seconds,
        [&](const std::string& source) {
            return askPhone(desktop.serverPort(), "ZELK:2.2.0:status", source.c_str()) == "ZELK:online\n";
        },
        phoneFailures);
    std::printf("Status requests, %d clients for %d s each, one request per connection:\n", clients, seconds);
    std::printf("  web remote GET /api/status:      %8.0f requests a second (%d failed)\n", web, webFailures);
    std::printf("  command server's status probe:   %8.0f requests a second (%d failed)\n", phone,
                phoneFailures);
    std::printf("  ratio web/phone: %.2f\n", web / phone);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const QString mode = arguments.value(0, "all");
    const int count = arguments.value(1).toInt();
    if (mode != "power" && mode != "status" && mode != "all") {
        std::fprintf(stderr, "usage: %s [power|status|all] [count]\n", argv[0]);
        return 2;
    }
    std::printf("Halvane Desktop: %s\n", qPrintable(desktopProgram));
    Desktop desktop;
    if (const QString failure = desktop.startPaired(); !failure.isEmpty()) {
        std::printf("No benchmark: %s\nThe end of its log:\n%s\n", qPrintable(failure),
                    desktop.logTail().constData());
        return 1;
    }
    if (mode == "power" || mode == "all")
        power(desktop, count > 0 && mode != "all" ? count : 300);
    if (mode == "status" || mode == "all")
        status(desktop, count > 0 && mode != "all" ? count : 5);
    return 0;
}
