// The in-app server and the single-instance listener out of descriptors, each in a process of its
// own with a low limit: silent connections take every descriptor it may open, and more wait to be
// accepted.
#include "tests/support/Async.h"
#include "tests/support/FreePort.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using halvane::test::freeLoopbackPort;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// Only guards against a hang: sized for a sanitizer build on a loaded two-core machine.
constexpr std::chrono::milliseconds kHangLimit = 30s;
constexpr int kServerDescriptors = 64;
constexpr int kSilentConnections = 100;

// The server process and the lines it writes.
class ServerProcess {
public:
    explicit ServerProcess(const QStringList& mode = {}) {
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            while (_process.canReadLine())
                lines << _process.readLine().chopped(1);
        });
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(HALVANE_INAPP_SERVER),
                       QStringList{QString::number(kServerDescriptors)} + mode);
    }
    ~ServerProcess() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(10000))
            _process.kill();
        _process.waitForFinished();
    }

    int port() {
        spinUntil([&] { return !starting("port ").isEmpty() || _process.state() == QProcess::NotRunning; },
                  kHangLimit);
        return starting("port ").value(0).mid(5).toInt();
    }
    // How long the server's threads have been running or waiting for a processor so far, from the
    // scheduler's statistics of each: a process that spins is always one or the other, however
    // busy the machine is, while one that waits is neither.
    std::chrono::nanoseconds busy() const {
        std::chrono::nanoseconds total{0};
        const QString tasks = QStringLiteral("/proc/%1/task").arg(_process.processId());
        for (const QString& thread : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile statistics(tasks + u'/' + thread + QStringLiteral("/schedstat"));
            if (!statistics.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> fields = statistics.readAll().split(' ');
            if (fields.size() >= 2)
                total += std::chrono::nanoseconds(fields[0].toLongLong() + fields[1].toLongLong());
        }
        return total;
    }
    QList<QByteArray> starting(const QByteArray& prefix) const {
        QList<QByteArray> out;
        for (const QByteArray& line : lines)
            if (line.startsWith(prefix))
                out << line;
        return out;
    }

    QList<QByteArray> lines;

private:
    QProcess _process;
};

// A connection that says nothing and holds its descriptor on the server.
int silentConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A phone asks for the status and gets its answer.
bool phoneIsServed(int port, std::chrono::milliseconds limit = kHangLimit) {
    QTcpSocket phone;
    QByteArray reply;
    QObject::connect(&phone, &QTcpSocket::readyRead, [&] { reply += phone.readAll(); });
    phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!spinUntil([&] { return phone.state() == QAbstractSocket::ConnectedState; }, kHangLimit))
        return false;
    phone.write("ZELK:2.2.0:status");
    return spinUntil([&] { return reply == "ZELK:online\n"; }, limit);
}

TEST(InAppServerDescriptors, RunningOutPausesAcceptingAndPhonesAreServedOnceDescriptorsAreFree) {
    ServerProcess server;
    const int port = server.port();
    ASSERT_GT(port, 0) << server.lines.join('\n').toStdString();
    // Served before: Qt's listener has seen "nothing more to accept" once, which made it take
    // every later failure to accept for a passing one.
    ASSERT_TRUE(phoneIsServed(port));

    std::vector<int> silent;
    for (int i = 0; i < kSilentConnections; ++i) {
        const int fd = silentConnection(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        silent.push_back(fd);
    }
    EXPECT_TRUE(spinUntil([&] { return !server.starting("log Server error: ").isEmpty(); }, kHangLimit))
        << server.lines.join('\n').toStdString();

    // While the connections hold every descriptor, the server waits instead of trying to accept
    // again and again: it is not busy for most of a second. A server that spins is running or
    // waiting for a processor all the time, however loaded the machine is.
    QElapsedTimer clock;
    clock.start();
    const auto before = server.busy();
    spinUntil([] { return false; }, 1s);
    const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(server.busy() - before);
    const auto window = std::chrono::milliseconds(clock.elapsed());
    EXPECT_LT(busy, window / 2) << busy.count() << " ms busy in " << window.count() << " ms";
    // Said once, not at every attempt.
    const QList<QByteArray> errors = server.starting("log Server error: ");
    EXPECT_EQ(errors.size(), 1) << server.lines.join('\n').toStdString();
    EXPECT_EQ(errors.value(0), "log Server error: " + QByteArray(std::strerror(EMFILE)));

    for (const int fd : silent)
        ::close(fd);
    EXPECT_TRUE(phoneIsServed(port)) << server.lines.join('\n').toStdString();
}

// A later copy of the application asks the running one to show its window, and is heard.
bool showIsHeard(ServerProcess& instance, int port) {
    const qsizetype before = instance.starting("show").size();
    QTcpSocket copy;
    copy.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!spinUntil([&] { return copy.state() == QAbstractSocket::ConnectedState; }, kHangLimit))
        return false;
    copy.write("SHOW");
    return spinUntil([&] { return instance.starting("show").size() > before; }, kHangLimit);
}

// Whether the other side has closed `fd`: an end of stream or a reset.
bool closedByPeer(int fd) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, 0) != 1)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

TEST(InstanceListenerDescriptors, RunningOutPausesAcceptingIdleConnectionsCloseAndLaterCopiesAreHeard) {
    const int port = freeLoopbackPort();
    ServerProcess instance({QStringLiteral("--instance"), QString::number(port)});
    ASSERT_EQ(instance.port(), port) << instance.lines.join('\n').toStdString();
    // Heard before: Qt's listener has seen "nothing more to accept" once.
    ASSERT_TRUE(showIsHeard(instance, port));

    std::vector<int> silent;
    for (int i = 0; i < kSilentConnections; ++i) {
        const int fd = silentConnection(port);
        if (fd < 0)
            break; // the listener's queue is full; enough wait
        silent.push_back(fd);
    }
    ASSERT_GT(silent.size(), std::size_t(kServerDescriptors));
    EXPECT_TRUE(spinUntil(
        [&] { return !instance.starting("⚠️ Single instance listener paused").isEmpty(); }, kHangLimit))
        << instance.lines.join('\n').toStdString();

    // A paused listener waits; one that spins is busy all the time, however loaded the machine is.
    QElapsedTimer clock;
    clock.start();
    const auto before = instance.busy();
    spinUntil([] { return false; }, 1s);
    const auto busy = std::chrono::duration_cast<std::chrono::milliseconds>(instance.busy() - before);
    const auto window = std::chrono::milliseconds(clock.elapsed());
    EXPECT_LT(busy, window / 2) << busy.count() << " ms busy in " << window.count() << " ms";

    // A copy that never says its word does not keep its descriptor; the last ones wait their turn.
    EXPECT_TRUE(
        spinUntil([&] { return closedByPeer(silent.front()) && closedByPeer(silent.back()); }, kHangLimit));
    // Heard again while the silent peers still hold their ends.
    EXPECT_TRUE(showIsHeard(instance, port)) << instance.lines.join('\n').toStdString();
    EXPECT_EQ(instance.starting("⚠️ Single instance listener paused").size(), 1);
    for (const int fd : silent)
        ::close(fd);
}

} // namespace
