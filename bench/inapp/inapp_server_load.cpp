// Holds many subscribed phones against the in-app server and prints how late the event loop ran
// and how much memory the process holds. The phones live in a child process (plain sockets on
// the loopback address), so the figures are the server's own.
//
//   halvane_bench_inapp [seconds] [phones]   (default 60 s and 1000 phones)
//
// Event-loop delay: a timer due every 10 ms notes how long after its due time it fired. A frame
// at 60 Hz lasts 16 ms, so that is the bound a delay has to stay under.
#include "app/core/AppModeService.h"
#include "app/services/command/CommandService.h"
#include "app/services/server/TcpServerService.h"
#include "foundation/services/LoggerService.h"
#include "platform/BinaryMessenger.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto probeInterval = 10ms;
// The phones give up this long after the run should have ended.
constexpr auto phoneGrace = 10s;
const char subscribeMessage[] = "ZELK:bench:subscribe";
constexpr std::size_t okReplySize = 8; // "ZELK:ok\n"
constexpr long long heartbeatSize = 15;

struct PhoneReport {
    int subscribed = 0;
    long long heartbeats = 0;
};

bool writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// --- The phones (child process, no Qt) ---

// Connects and subscribes, waiting for the answer as a phone does; -1 on failure.
int subscribedPhone(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char reply[okReplySize];
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !writeAll(fd, subscribeMessage, sizeof subscribeMessage - 1) || !readAll(fd, reply, sizeof reply)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Holds the phones and counts heartbeat bytes until the server closes them all or time is up.
PhoneReport runPhones(int port, int count, Clock::time_point until) {
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    PhoneReport report;
    for (int i = 0; i < count; ++i) {
        const int fd = subscribedPhone(port);
        if (fd < 0)
            continue;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
        ++report.subscribed;
    }
    long long bytes = 0;
    int open = report.subscribed;
    epoll_event events[256];
    char buffer[4096];
    while (open > 0 && Clock::now() < until) {
        const int ready = ::epoll_wait(poller, events, 256, 100);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    bytes += n;
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    break;
                ::epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
                ::close(fd);
                --open;
                break;
            }
        }
    }
    report.heartbeats = bytes / heartbeatSize;
    return report;
}

// --- The server side ---

// Both ends of every phone's connection live on this machine.
void raiseFileLimit(rlim_t needed) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// "VmRSS", "VmHWM": the value in kB from /proc/self/status.
long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// How late a timer due every 10 ms fires, kept per phase of the run.
class LatenessProbe {
public:
    explicit LatenessProbe(const TcpServerService& service, int phones)
        : _service(service)
        , _phones(phones) {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_timer, &QTimer::timeout, [this] { fire(); });
    }

    void start() {
        _started = Clock::now();
        schedule();
    }
    void stop() { _timer.stop(); }

    const std::vector<double>& subscribing() const { return _subscribing; }
    const std::vector<double>& holding() const { return _holding; }
    // From the start until every phone was registered; zero if that never happened.
    std::chrono::milliseconds timeToSubscribeAll() const { return _allSubscribed; }

private:
    void schedule() {
        _due = Clock::now() + probeInterval;
        _timer.start(probeInterval);
    }

    void fire() {
        const auto now = Clock::now();
        const double lateMs = std::chrono::duration<double, std::milli>(now - _due).count();
        if (_allSubscribed == 0ms && static_cast<int>(_service.clients().size()) >= _phones)
            _allSubscribed = std::chrono::duration_cast<std::chrono::milliseconds>(now - _started);
        (_allSubscribed == 0ms ? _subscribing : _holding).push_back(lateMs);
        schedule();
    }

    const TcpServerService& _service;
    const int _phones;
    QTimer _timer;
    Clock::time_point _started;
    Clock::time_point _due;
    std::chrono::milliseconds _allSubscribed{0};
    std::vector<double> _subscribing;
    std::vector<double> _holding;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

void printDelays(const char* phase, const std::vector<double>& delays) {
    std::printf("  %-12s %7zu samples  median %6.2f ms  p99 %6.2f ms  p99.9 %6.2f ms  worst %6.2f ms\n", phase,
                delays.size(), percentile(delays, 0.5), percentile(delays, 0.99), percentile(delays, 0.999),
                percentile(delays, 1.0));
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int phones = argc > 2 ? std::atoi(argv[2]) : 1000;
    if (seconds <= 0 || phones <= 0) {
        std::fprintf(stderr, "usage: %s [seconds] [phones]\n", argv[0]);
        return 2;
    }
    const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    raiseFileLimit(static_cast<rlim_t>(phones) * 2 + 256);

    // The phones' process is forked before Qt exists, so it is a plain single-threaded copy.
    int portPipe[2];
    int reportPipe[2];
    if (::pipe2(portPipe, O_CLOEXEC) != 0 || ::pipe2(reportPipe, O_CLOEXEC) != 0)
        return 1;
    const pid_t phonesPid = ::fork();
    if (phonesPid < 0)
        return 1;
    if (phonesPid == 0) {
        ::close(portPipe[1]);
        ::close(reportPipe[0]);
        int port = 0;
        if (!readAll(portPipe[0], &port, sizeof port))
            ::_exit(1);
        const PhoneReport report = runPhones(port, phones, Clock::now() + duration + phoneGrace);
        ::_exit(writeAll(reportPipe[1], &report, sizeof report) ? 0 : 1);
    }
    ::close(portPipe[0]);
    ::close(reportPipe[1]);

    QCoreApplication app(argc, argv);
    LoggerService logger;
    logger.setSink({}); // as in a release build
    BinaryMessenger messenger;
    CommandService commands(logger, messenger);
    AppModeService appMode(logger, QStringLiteral("/nonexistent/halvane-bench"));
    TcpServerService service(logger, commands, appMode);
    service.setPort(0);
    if (!QCoro::waitFor(service.startServer())) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const long rssListening = statusKb("VmRSS");

    LatenessProbe probe(service, phones);
    probe.start();
    const int port = service.listeningPort();
    writeAll(portPipe[1], &port, sizeof port);
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(duration), &app,
                       &QCoreApplication::quit);
    app.exec();
    probe.stop();
    const long rssHolding = statusKb("VmRSS");
    const std::size_t registered = service.clients().size();

    QCoro::waitFor(service.stopServer());
    PhoneReport report;
    const bool reported = readAll(reportPipe[0], &report, sizeof report);
    int status = 0;
    ::waitpid(phonesPid, &status, 0);

    std::printf("in-app server, %d phones over loopback, %.0f s\n", phones, seconds);
    std::printf("  subscribed:  %zu registered at the end; the phones counted %d subscribed and %lld "
                "heartbeats (%.0f per phone per second)\n",
                registered, reported ? report.subscribed : -1, reported ? report.heartbeats : -1LL,
                reported && report.subscribed > 0
                    ? static_cast<double>(report.heartbeats) / report.subscribed / seconds
                    : 0.0);
    if (probe.timeToSubscribeAll() > 0ms)
        std::printf("  all phones subscribed after %lld ms\n",
                    static_cast<long long>(probe.timeToSubscribeAll().count()));
    std::printf("event-loop delay (timer due every %lld ms):\n", static_cast<long long>(probeInterval.count()));
    printDelays("subscribing", probe.subscribing());
    printDelays("holding", probe.holding());
    std::vector<double> all = probe.subscribing();
    all.insert(all.end(), probe.holding().begin(), probe.holding().end());
    printDelays("whole run", all);
    std::printf("resident memory: %ld kB listening, %ld kB holding the phones, peak %ld kB\n", rssListening,
                rssHolding, statusKb("VmHWM"));
    return 0;
}
