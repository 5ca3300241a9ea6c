// The in-app server and the single-instance listener out of descriptors, each in a process of its
// own with a low limit: silent connections take every descriptor it may open, and more wait to be
// accepted.
#include "tests/support/Async.h"
#include "tests/support/FreePort.h"

#include <QByteArray>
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
        spinUntil([&] { return !starting("port ").isEmpty() || _process.state() == QProcess::NotRunning; });
        return starting("port ").value(0).mid(5).toInt();
    }
    // Processor time the server has used so far.
    std::chrono::microseconds cpu() {
        const qsizetype before = starting("cpu ").size();
        _process.write("cpu\n");
        if (!spinUntil([&] { return starting("cpu ").size() > before; }))
            return std::chrono::hours(1);
        return std::chrono::microseconds(starting("cpu ").last().mid(4).toLongLong());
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
bool phoneIsServed(int port, std::chrono::milliseconds limit = 5s) {
    QTcpSocket phone;
    QByteArray reply;
    QObject::connect(&phone, &QTcpSocket::readyRead, [&] { reply += phone.readAll(); });
    phone.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!spinUntil([&] { return phone.state() == QAbstractSocket::ConnectedState; }))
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
    EXPECT_TRUE(spinUntil([&] { return !server.starting("log Server error: ").isEmpty(); }))
        << server.lines.join('\n').toStdString();

    // While the connections hold every descriptor, the server waits instead of trying to accept
    // again and again; a second of that costs it next to no processor time.
    const auto before = server.cpu();
    spinUntil([] { return false; }, 1s);
    const auto used = server.cpu() - before;
    EXPECT_LT(used, 100ms) << used.count() << " µs of processor time in one second";
    // Said once, not at every attempt.
    const QList<QByteArray> errors = server.starting("log Server error: ");
    EXPECT_EQ(errors.size(), 1) << server.lines.join('\n').toStdString();
    EXPECT_EQ(errors.value(0), "log Server error: " + QByteArray(std::strerror(EMFILE)));

    for (const int fd : silent)
        ::close(fd);
    EXPECT_TRUE(phoneIsServed(port, 15s)) << server.lines.join('\n').toStdString();
}

// A later copy of the application asks the running one to show its window, and is heard.
bool showIsHeard(ServerProcess& instance, int port, std::chrono::milliseconds limit = 5s) {
    const qsizetype before = instance.starting("show").size();
    QTcpSocket copy;
    copy.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!spinUntil([&] { return copy.state() == QAbstractSocket::ConnectedState; }))
        return false;
    copy.write("SHOW");
    return spinUntil([&] { return instance.starting("show").size() > before; }, limit);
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
    EXPECT_TRUE(spinUntil([&] {
        return !instance.starting("⚠️ Single instance listener paused").isEmpty();
    })) << instance.lines.join('\n').toStdString();

    const auto before = instance.cpu();
    spinUntil([] { return false; }, 1s);
    const auto used = instance.cpu() - before;
    EXPECT_LT(used, 100ms) << used.count() << " µs of processor time in one second";

    // A copy that never says its word does not keep its descriptor; the last ones wait their turn.
    EXPECT_TRUE(spinUntil([&] { return closedByPeer(silent.front()) && closedByPeer(silent.back()); }, 15s));
    // Heard again while the silent peers still hold their ends.
    EXPECT_TRUE(showIsHeard(instance, port, 15s)) << instance.lines.join('\n').toStdString();
    EXPECT_EQ(instance.starting("⚠️ Single instance listener paused").size(), 1);
    for (const int fd : silent)
        ::close(fd);
}

} // namespace
