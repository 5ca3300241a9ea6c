// One peer churning subscribes against Halvane Desktop: it keeps `inFlight` connections open at
// a time, each sends the subscribe message, reads the reply and hangs up, and a new one takes its
// place. Prints the churn rate and the application's resident memory: at rest before, its peak
// during the churn, and at rest after. The test build's bundle, hidden and offscreen, with a
// temporary HOME and free loopback ports; no power command is sent.
//
//   halvane_bench_churn [seconds] [in flight]   (default 30 s and 128)
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const char subscribe[] = "ZELK:2.2.0:subscribe";
// Seven characters and the newline. main adds up received bytes against this, so a reply split
// over several reads still counts once.
constexpr std::size_t okReplySize = 8; // "ZELK:ok\n"

// Port 0 lets the system pick an unused port. The probe stops listening on return, which leaves
// the port free for the application to bind; 0 means none was had.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool answersStatus(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(200))
        return false;
    socket.write("ZELK:2.2.0:status");
    QByteArray reply;
    // The reply may come in pieces, so read up to the newline. Two seconds of silence end the
    // loop, and a partial reply then fails the comparison.
    while (!reply.contains('\n') && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return reply == "ZELK:online\n";
}

// "VmRSS" or "VmHWM" of `pid` in KB; 0 when gone.
long memoryKb(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // For "VmRSS:   51200 kB" the name and its colon are cut, trimming leaves "51200 kB", and the
    // first word gives 51200.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Returns at once, usually with the connect still under way: EINPROGRESS counts as success and
// epoll reports the outcome later. The caller owns the descriptor; -1 means there is none.
int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Connection {
    int fd = -1;
    bool sent = false;
    std::size_t received = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const int inFlight = argc > 2 ? std::atoi(argv[2]) : 128;
    // A send to a connection the application has already closed would otherwise end the benchmark
    // by signal; now it just returns -1.
    std::signal(SIGPIPE, SIG_IGN);

    QTemporaryDir home;
    const int port = freePort();
    QSettings preferences(home.filePath(".config/Halvane/Halvane Desktop.ini"), QSettings::IniFormat);
    preferences.setValue("server_port", port);
    // The port must be on disk before the application starts and reads its settings.
    preferences.sync();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HALVANE_TEST_SINGLE_INSTANCE_PORT", QString::number(freePort()));
    QProcess desktop;
    desktop.setProcessEnvironment(environment);
    desktop.setStandardOutputFile(QProcess::nullDevice());
    desktop.setStandardErrorFile(QProcess::nullDevice());
    desktop.start(QStringLiteral(HALVANE_DESKTOP), {QStringLiteral("--minimized")});
    desktop.waitForStarted(10000);
    QElapsedTimer clock;
    clock.start();
    while (!answersStatus(port))
        if (clock.elapsed() > 30000 || desktop.state() != QProcess::Running) {
            std::printf("the application did not serve on port %d\n", port);
            return 1;
        }
    QThread::msleep(1000);
    const qint64 pid = desktop.processId();
    const long before = memoryKb(pid, "VmRSS");

    const int poll = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Connection> connections(static_cast<std::size_t>(inFlight));
    // Overwrites the slot's record, so the old descriptor must be closed first. The slot number
    // travels in the event data and leads back to the record.
    auto open = [&](std::size_t slot) {
        Connection& c = connections[slot];
        c = {connectTo(port), false, 0};
        if (c.fd < 0)
            return;
        epoll_event event{EPOLLOUT | EPOLLIN, {.u64 = slot}};
        ::epoll_ctl(poll, EPOLL_CTL_ADD, c.fd, &event);
    };
    for (std::size_t slot = 0; slot < connections.size(); ++slot)
        open(slot);

    long long churned = 0;
    // Starting from the resting figure keeps the peak from ever printing below it.
    long peak = before;
    QElapsedTimer run;
    run.start();
    qint64 nextSample = 0;
    std::vector<epoll_event> events(connections.size());
    while (run.elapsed() < seconds * 1000LL) {
        // Waits 50 ms at most, so the deadline and the memory sampling get their turn even when no
        // socket is ready.
        const int ready = ::epoll_wait(poll, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < ready; ++i) {
            const std::size_t slot = events[static_cast<std::size_t>(i)].data.u64;
            Connection& c = connections[slot];
            // epoll reports these two without being asked; a refused connect ends here.
            bool done = (events[static_cast<std::size_t>(i)].events & (EPOLLERR | EPOLLHUP)) != 0;
            if (!done && !c.sent && (events[static_cast<std::size_t>(i)].events & EPOLLOUT)) {
                c.sent = ::send(c.fd, subscribe, sizeof subscribe - 1, 0) > 0;
                // A connected socket is nearly always writable, so keeping EPOLLOUT would wake the
                // loop without pause. From here only the reply matters.
                epoll_event event{EPOLLIN, {.u64 = slot}};
                ::epoll_ctl(poll, EPOLL_CTL_MOD, c.fd, &event);
            }
            if (!done && (events[static_cast<std::size_t>(i)].events & EPOLLIN)) {
                char buffer[64];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    c.received += static_cast<std::size_t>(n);
                // Finished on hang-up, on error or with the whole reply. Reads of 5 and then 3
                // bytes keep the slot open after the first and count one subscribe after the
                // second.
                done = n <= 0 || c.received >= okReplySize;
                if (c.received >= okReplySize)
                    ++churned;
            }
            if (done) {
                ::close(c.fd);
                open(slot);
            }
        }
        // Reading /proc on every pass would slow the churn, so samples lie at least 100 ms apart.
        if (run.elapsed() >= nextSample) {
            peak = std::max(peak, memoryKb(pid, "VmRSS"));
            nextSample = run.elapsed() + 100;
        }
    }
    for (Connection& c : connections)
        if (c.fd >= 0)
            ::close(c.fd);
    ::close(poll);
    QThread::msleep(3000);
    const long after = memoryKb(pid, "VmRSS");
    // The kernel's own maximum covers the process's whole life, start-up included, so it also
    // catches spikes between samples. Both figures must be read before SIGTERM, since a process
    // that is gone reads as 0.
    const long highWater = memoryKb(pid, "VmHWM");

    std::printf("Subscribe churn, %d in flight for %d s: %lld subscribes answered (%.0f a second)\n",
                inFlight, seconds, churned, double(churned) / seconds);
    std::printf("  resident memory: %.1f MB at rest before, peak %.1f MB during (high-water mark %.1f MB), "
                "%.1f MB at rest 3 s after\n",
                before / 1024.0, peak / 1024.0, highWater / 1024.0, after / 1024.0);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Lets the application finish before its temporary HOME is deleted on return.
    desktop.waitForFinished(10000);
    return 0;
}
