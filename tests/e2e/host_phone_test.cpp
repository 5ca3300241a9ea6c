// A phone against the test build of Halvane Desktop, started hidden: the subscription and its
// heartbeat, each power command of both protocols starting the host's program once, and phones
// repeating commands while the programs still run.
#include "desktop_harness.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane::test;

namespace {

const QByteArray kHeartbeat = "ZELK:heartbeat\n";

// A phone's connection, read without an event loop.
class Phone {
public:
    explicit Phone(int port) {
        _socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        EXPECT_TRUE(_socket.waitForConnected(2000)) << _socket.errorString().toStdString();
    }

    void send(const QByteArray& message) {
        _socket.write(message);
        _socket.waitForBytesWritten(2000);
    }
    // Reads for `milliseconds` or until the server closes the connection.
    void pump(int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired() && _socket.state() == QAbstractSocket::ConnectedState) {
            _socket.waitForReadyRead(50);
            _received += _socket.readAll();
        }
        _received += _socket.readAll();
    }
    // Reads until `done()` holds, the server closes or the time is up; returns whether it held.
    template <typename Pred> bool pumpUntil(Pred done, int milliseconds = kHangLimit) {
        for (QDeadlineTimer deadline(milliseconds); !done() && !deadline.hasExpired() && !closed();)
            pump(50);
        return done();
    }
    // Reads until something other than a heartbeat arrived, the server closes or the time is up.
    void pumpUntilReplied(int milliseconds = kHangLimit) {
        pumpUntil([this] { return !replies().isEmpty(); }, milliseconds);
    }
    // What arrived apart from heartbeats.
    QByteArray replies() const {
        QByteArray rest = _received;
        rest.replace(kHeartbeat, "");
        return rest;
    }
    qsizetype heartbeats() const { return _received.count(kHeartbeat); }
    bool closed() const { return _socket.state() != QAbstractSocket::ConnectedState; }

private:
    QTcpSocket _socket;
    QByteArray _received;
};

class DesktopPhone : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(serverPort, 0);
        storeServerPort(home.path(), serverPort);
        desktop = std::make_unique<DesktopProcess>(home.path(), freePort());
        desktop->start(HALVANE_DESKTOP, {"--minimized"});
        ASSERT_TRUE(serverAnswers(serverPort)) << desktop->errors().toStdString();
    }

    // The power programs the recorder saw started, one line each.
    QStringList recorded() const {
        QFile log(home.filePath("power-commands.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir home;
    const int serverPort = freePort();
    std::unique_ptr<DesktopProcess> desktop;
};

struct PowerCase {
    const char* name;
    bool subscribe;     // the new protocol subscribes first
    QByteArray message; // as the phone sends it
    QByteArray reply;
    QString program; // the recorder's line: the arguments of the Linux power program
};

class DesktopPowerCommand : public DesktopPhone, public testing::WithParamInterface<PowerCase> {};

} // namespace

TEST_F(DesktopPhone, ASubscribedPhoneGetsAHeartbeatEverySecondAndNothingElse) {
    Phone phone(serverPort);
    QElapsedTimer subscribed;
    subscribed.start();
    phone.send("ZELK:2.2.0:subscribe");
    // They keep coming, and never faster than one a second (a timer may fire 5 % early, and the
    // first may be one due just before the subscription): five take 2.85 s at least, however slow
    // the machine.
    ASSERT_TRUE(phone.pumpUntil([&] { return phone.heartbeats() >= 5; }));
    EXPECT_GE(subscribed.elapsed(), 2850);
    EXPECT_EQ(phone.replies(), "ZELK:ok\n");
    EXPECT_FALSE(phone.closed());
    EXPECT_TRUE(recorded().isEmpty());
}

TEST_P(DesktopPowerCommand, StartsTheHostsProgramExactlyOnce) {
    const PowerCase& c = GetParam();
    Phone phone(serverPort);
    if (c.subscribe) {
        phone.send("ZELK:2.2.0:subscribe");
        phone.pumpUntilReplied();
        ASSERT_EQ(phone.replies(), "ZELK:ok\n");
    }
    phone.send(c.message);

    QDeadlineTimer deadline(kHangLimit);
    while (recorded().isEmpty() && !deadline.hasExpired())
        phone.pump(50);
    // The new protocol keeps the phone connected and its heartbeat going; the one-word protocol
    // closes after its reply.
    if (c.subscribe) {
        EXPECT_TRUE(phone.pumpUntil([&] { return phone.heartbeats() >= 1; }));
    } else {
        EXPECT_TRUE(phone.pumpUntil([&] { return phone.closed(); }));
    }
    // Long enough for a second start to show.
    for (QDeadlineTimer settle(1500); !settle.hasExpired();) {
        phone.pump(100);
        desktop->runFor(50);
    }
    EXPECT_EQ(recorded(), QStringList{c.program}) << desktop->errors().toStdString();
    EXPECT_EQ(phone.replies(), (c.subscribe ? "ZELK:ok\n" : "") + c.reply);
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}

TEST_F(DesktopPhone, PhonesRepeatingCommandsWhileTheProgramsRunStartEachProgramOnce) {
    const QString hold = home.filePath("hold-power");
    ASSERT_TRUE(QFile(hold).open(QIODevice::WriteOnly));
    const QStringList actions = {"Sleep", "Shutdown", "Restart"};
    for (const QString& action : actions)
        for (int phone = 0; phone < 8; ++phone)
            EXPECT_EQ(askServer(serverPort, action.toUtf8()), "ok") << action.toStdString();
    // The host says so for every command after the first of each action.
    const auto repeated = [&](const QString& action) {
        const QString prefix = QStringLiteral("⏳ %1 is already running (").arg(action);
        return std::ranges::count_if(desktop->lines(), [&](const QString& line) {
            return line.startsWith(prefix) && line.endsWith(QStringLiteral("), not started again"));
        });
    };
    QDeadlineTimer deadline(kHangLimit);
    while (!std::ranges::all_of(actions, [&](const QString& action) { return repeated(action) >= 7; }) &&
           !deadline.hasExpired())
        desktop->runFor(50);
    desktop->runFor(300);
    for (const QString& action : actions)
        EXPECT_EQ(repeated(action), 7) << action.toStdString() << "\n" << desktop->output().toStdString();

    // Held, the recorder writes nothing; released, each held program writes its line once.
    ASSERT_TRUE(QFile::remove(hold));
    deadline.setRemainingTime(kHangLimit);
    while (recorded().size() < 3 && !deadline.hasExpired())
        desktop->runFor(50);
    desktop->runFor(1500);
    QStringList lines = recorded();
    lines.sort();
    EXPECT_EQ(lines, QStringList({"poweroff", "reboot", "suspend"}));

    // Ended, a program starts again for the next command.
    EXPECT_EQ(askServer(serverPort, "Sleep"), "ok");
    deadline.setRemainingTime(kHangLimit);
    while (recorded().count("suspend") < 2 && !deadline.hasExpired())
        desktop->runFor(50);
    EXPECT_EQ(recorded().count("suspend"), 2);
    EXPECT_EQ(desktop->process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, DesktopPowerCommand,
    testing::Values(PowerCase{"Sleep", true, "ZELK:2.2.0:sleep", "ZELK:ok\n", "suspend"},
                    PowerCase{"Shutdown", true, "ZELK:2.2.0:shutdown", "ZELK:ok\n", "poweroff"},
                    PowerCase{"Restart", true, "ZELK:2.2.0:restart", "ZELK:ok\n", "reboot"},
                    PowerCase{"OneWordSleep", false, "Sleep", "ok", "suspend"},
                    PowerCase{"OneWordShutdown", false, "Shutdown", "ok", "poweroff"},
                    PowerCase{"OneWordRestart", false, "Restart", "ok", "reboot"}),
    [](const testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });
