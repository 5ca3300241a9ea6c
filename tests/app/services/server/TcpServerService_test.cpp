/*
 * Checks the TCP server over real loopback sockets, then the same service when it hands its work
 * to a separate daemon. In the first part a fixture starts the server on a free port, Phone
 * objects send it messages, and a recording command service stands in for the host's power
 * actions. Results are read from the sockets, the client registry, the status and log streams, and
 * the recording logger. The streams deliver through the event loop, so tests spin until a value
 * arrives and settle when they check that nothing more comes. In the second part fake system
 * programs, a temporary home and a listener play the daemon and the operating system.
 */
#include "app/core/AppModeService.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/SystemEventsGuiLoginItem.h"
#include "app/services/command/CommandService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/network/VpnService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "app/state/server/ServerBloc.h"
#include "contract/AllowedPeers.h"
#include "contract/LogBudget.h"
#include "platform/PreferencesStore.h"
#include "tests/support/AllowedPeerCases.h"
#include "tests/support/Async.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/FakeDaemonListener.h"
#include "tests/support/FakeNetworkInterfaceLister.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/RecordingLogger.h"

#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <ostream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using halvane::test::await;
using halvane::test::FakeDaemonListener;
using halvane::test::FakeSystemPrograms;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// The loopback address as the registry holds it in a client's ip field, a plain dotted string.
const QString ip = "127.0.0.1";
// Phone::replies() removes exactly these bytes, line feed included, so a change to the server's
// heartbeat text would make heartbeats show up as replies.
const QByteArray heartbeat = "ZELK:heartbeat\n";
// Three fields split by colons: prefix, application version, command. The version ends up in
// connectedLine, so the two constants have to change together.
const QByteArray subscribe = "ZELK:2.2.0:subscribe";
const QString connectedLine = "[+] Device connected: 127.0.0.1 (app v2.2.0)";
const QString disconnectedLine = "[-] Device disconnected: 127.0.0.1";
// Malformed: answered without a log line and without closing, so it shows that a connection
// is still open and read.
const QByteArray probe = "ZELK:probe";
// Ends with a line feed like the other answers of the ZELK protocol; the answers to the old
// one-word messages have none.
const QByteArray probeReply = "ZELK:error:invalid_format\n";

// QStringList compared as text, so a failure shows the lines.
std::string text(const QStringList& lines) {
    return lines.join('\n').toStdString();
}

// Lets the event loop run for a while, for checks that nothing more happens.
void settle(std::chrono::milliseconds time = 50ms) {
    // The condition is never true, so the loop spins for the full time; the result says nothing
    // and is dropped.
    spinUntil([] { return false; }, time);
}

// A power-command service that records each call and holds its task open for a while, as a
// host that takes its time would.
class RecordingCommandService : public CommandService {
public:
    // Passes both references on to the base class, whose delay and pending action stay in use; the
    // overrides below replace just the three power actions.
    RecordingCommandService(LoggerService& logger, BinaryMessenger& messenger)
        : CommandService(logger, messenger) {}

    QCoro::Task<bool> executeShutdown() override { return record("shutdown"); }
    QCoro::Task<bool> executeRestart() override { return record("restart"); }
    QCoro::Task<bool> executeSleep() override { return record("sleep"); }

    // True before the first call and again once each task started so far has slept out its time,
    // because hold() counts up on entry and down after the sleep.
    bool allFinished() const { return *_running == 0; }

    QStringList calls;
    std::chrono::milliseconds holdFor{0};
    // Runs at each call, before the task exists; may throw.
    std::function<void(const QString& action)> onCall;

private:
    // A plain function, not a coroutine: an exception from onCall leaves the execute call itself
    // instead of being kept in the task. The action is then missing from calls, since the append
    // comes after the hook.
    QCoro::Task<bool> record(const QString& action) {
        if (onCall)
            onCall(action);
        calls.append(action);
        return hold(_running, holdFor);
    }

    // Static, with the counter passed by value: the coroutine's frame owns its share of it and
    // does not touch the service after the sleep. A QCoro task starts running when it is called,
    // so the count is already up when record() returns.
    static QCoro::Task<bool> hold(std::shared_ptr<int> running, std::chrono::milliseconds time) {
        ++*running;
        co_await QCoro::sleepFor(time);
        --*running;
        co_return true;
    }

    // One counter shared by all tasks of this service; zero means that none is sleeping.
    std::shared_ptr<int> _running = std::make_shared<int>(0);
};

// A phone on the loopback address: sends one message per write and collects what comes back.
class Phone {
public:
    // Starts the connection and returns at once; the event loop completes it. The lambda holds
    // this, so a Phone must stay where it was built, and helpers that hand one on use a
    // unique_ptr. A null from address leaves the choice of the local one to the system.
    explicit Phone(int port, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost),
                   const QHostAddress& from = {}) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        if (!from.isNull()) // another loopback address stands for another phone
            socket.bind(from);
        socket.connectToHost(host, static_cast<quint16>(port));
    }

    bool waitConnected() {
        return spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // Waits for the attempt to end either way.
    bool connects() {
        // The constructor has already left the unconnected state by calling connectToHost, so
        // seeing that state here means that the attempt failed, not that it has yet to begin.
        spinUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    // Flushing pushes the bytes out now, as one chunk. The server takes a chunk as one message, so
    // wait for the answer before sending again, or two messages may arrive joined and be read as
    // one.
    void send(const QByteArray& message) {
        EXPECT_TRUE(waitConnected());
        socket.write(message);
        socket.flush();
    }
    // What arrived apart from heartbeats.
    QByteArray replies() const {
        // Works on a copy because replace changes the array in place. With
        // "ZELK:ok\nZELK:heartbeat\n" received the result is "ZELK:ok\n", while received keeps
        // both for heartbeats().
        QByteArray out = received;
        return out.replace(heartbeat, "");
    }
    // Compares with everything since received was last cleared, not with the latest answer: after
    // a subscribe and a command the expected text is "ZELK:ok\nZELK:ok\n". An empty expectation is
    // met at once while nothing has come.
    bool waitForReplies(const QByteArray& expected) {
        return spinUntil([&] { return replies() == expected; });
    }
    // Counts from the last time received was cleared, so take a fresh starting value after a
    // clear.
    int heartbeats() const { return static_cast<int>(received.count(heartbeat)); }
    bool waitClosed() {
        return spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    // Vanishes with a reset instead of an orderly close.
    void reset() {
        // Lingering switched on with a time of zero makes the close drop the connection with a
        // reset. It has to be set before abort(), which gives up the descriptor.
        const linger immediately{1, 0};
        ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately,
                     sizeof immediately);
        socket.abort();
    }
    quint16 localPort() const { return socket.localPort(); }

    QTcpSocket socket;
    QByteArray received;
};

// Fixture for the server that listens inside the application. Each test gets a new service that is
// not started yet, wired to the recorder for power actions and with both streams collected from
// the beginning.
class TcpServerServiceTest : public testing::Test {
protected:
    TcpServerServiceTest() {
        // Port 0 lets the system pick a free one, so tests can run side by side; start() returns
        // the port that was really bound.
        service.setPort(0);
        // Heartbeats only where a test asks for them.
        service.setHeartbeatInterval(1h);
        // Just the waiting is shortened. The log line that announces a restart still speaks of 2
        // seconds, and the tests expect that text.
        service.setRestartDelay(50ms);
        service.statusStream().listen([this](ServerStatus status) { statuses.append(status); });
        service.logStream().listen([this](const LogEntry& entry) { logLines.append(entry.message()); });
    }

    // Disposing first ends the connections, so no new action can be asked for; then any action
    // still held open is waited out, so that no coroutine outlives the fixture.
    ~TcpServerServiceTest() override {
        await(service.dispose());
        EXPECT_TRUE(spinUntil([&] { return commands.allFinished(); }));
    }

    // Returns the bound port, not the configured one, which is 0 here unless a test has set
    // another.
    int start() {
        EXPECT_TRUE(await(service.startServer()));
        return service.listeningPort();
    }

    // A phone that has subscribed; its reply is taken.
    std::unique_ptr<Phone> subscribedPhone(int port, const QByteArray& message = subscribe) {
        auto phone = std::make_unique<Phone>(port);
        // Taken before the subscribe is sent, so the comparison below proves that this phone added
        // exactly one entry. No other client may join or leave in the meantime.
        const qsizetype clientsBefore = static_cast<qsizetype>(service.clients().size());
        phone->send(message);
        EXPECT_TRUE(phone->waitForReplies("ZELK:ok\n"));
        EXPECT_EQ(static_cast<qsizetype>(service.clients().size()), clientsBefore + 1);
        // Replies and heartbeats both count from zero for the caller.
        phone->received.clear();
        return phone;
    }

    // Server log lines as the logger got them.
    QStringList loggedLines() const {
        // Keeps the info lines under the service's own tag. Its errors, warnings and success
        // lines, and those of other services, are left out; tests look for them with
        // logger.contains().
        QStringList out;
        for (const auto& e : logger.entries)
            if (e.tag == "TcpServerService" && e.level == LogLevel::info)
                out << e.message;
        return out;
    }

    // Clears both records, but a line that was made and not yet delivered by the stream still
    // lands in logLines afterwards. Where that matters, let the event loop run first.
    void forgetLogs() {
        logger.entries.clear();
        logLines.clear();
    }

    // The peer port on the server's side equals the phone's localPort(), which tells phones apart
    // that share one address. The order is that of the registry.
    QList<quint16> registryPorts() const {
        QList<quint16> out;
        for (const ConnectedClient& client : service.clients())
            out << client.socket->peerPort();
        return out;
    }

    // The order of these members matters: commands, appMode and service take references to the
    // ones above them, and destruction runs the other way round, so service goes before what it
    // uses.
    RecordingLogger logger;
    BinaryMessenger messenger;
    RecordingCommandService commands{logger, messenger};
    AppModeService appMode{logger, "/opt/halvane/Halvane Desktop"};
    TcpServerService service{logger, commands, appMode};
    QList<ServerStatus> statuses;
    QStringList logLines;
};

// --- Protocol ---

struct ProtocolCase {
    // Becomes the last part of the test's name, so it may hold letters and digits only and must be
    // unique in the table.
    const char* name;
    bool subscribed; // subscribes before the message
    QByteArray message;
    // Exact bytes without heartbeats; empty means that no answer is expected.
    QByteArray reply;
    // Whether the server ends the connection after its answer. If not, the test sends the probe to
    // show that the connection is still read.
    bool closes;
    QStringList log; // after the subscribe line
    // The power actions expected to reach the command service, in order; most rows expect none.
    QStringList actions = {};
};

// GoogleTest finds this by argument-dependent lookup and then names the row in its messages
// instead of dumping the bytes of the struct.
void PrintTo(const ProtocolCase& c, std::ostream* out) {
    *out << c.name;
}

// The place for the command is filled with arg(). It has to stand above protocolCases, whose
// initialiser uses it: globals of one source file are initialised from top to bottom.
const QString unknown = "[?] Unknown command \"%1\" from 127.0.0.1";

// With the "ZELK:" prefix a message needs three fields: "ZELK:2.2.0" has two and is malformed,
// while "ZELK:2.2.0:" has an empty third and is an unknown command. Text without the prefix is
// taken as the old protocol, answered without prefix or line feed, and the connection is closed.
// On a new connection a well-formed command other than subscribe or status is refused and closed;
// once subscribed, even an unknown command leaves the connection open. A disconnect line is
// expected just where a subscribed phone is closed.
const ProtocolCase protocolCases[] = {
    // First message of a connection.
    {"Status", false, "ZELK:2.2.0:status", "ZELK:online\n", true, {"[STATUS] Check from 127.0.0.1"}},
    {"CommandBeforeSubscribe", false, "ZELK:2.2.0:shutdown", "ZELK:error:must_subscribe_first\n", true, {}},
    {"StopServerIsNoCommandHere",
     false,
     "ZELK:2.2.0:stop_server",
     "ZELK:error:must_subscribe_first\n",
     true,
     {}},
    {"PrefixOnlyIsMalformedAndKeptOpen", false, "ZELK:", "ZELK:error:invalid_format\n", false, {}},
    {"TwoFieldsIsMalformedAndKeptOpen", false, "ZELK:2.2.0", "ZELK:error:invalid_format\n", false, {}},
    {"BlankChunkIsIgnored", false, " \t\r\n", "", false, {}},
    {"FourCharactersAreOldProtocol", false, "ZELK", "error:unknown_command", true, {unknown.arg("ZELK")}},
    {"LegacyStatus", false, "checkServerStatus", "online", true, {}},
    {"LegacyShutdown",
     false,
     "Shutdown",
     "ok",
     true,
     {"[POWER] SHUTDOWN requested by 127.0.0.1 (legacy)"},
     {"shutdown"}},
    {"LegacyRestart",
     false,
     "Restart\n",
     "ok",
     true,
     {"[RESTART] RESTART requested by 127.0.0.1 (legacy)"},
     {"restart"}},
    {"LegacySleep", false, "Sleep", "ok", true, {"[SLEEP] SLEEP requested by 127.0.0.1 (legacy)"}, {"sleep"}},
    {"LegacyWordsAreCaseSensitive",
     false,
     "shutdown",
     "error:unknown_command",
     true,
     {unknown.arg("shutdown")}},

    // On a subscribed connection.
    {"Shutdown",
     true,
     "ZELK:2.2.0:shutdown",
     "ZELK:ok\n",
     false,
     {"[POWER] SHUTDOWN requested by 127.0.0.1"},
     {"shutdown"}},
    {"Restart",
     true,
     "ZELK:2.2.0:restart",
     "ZELK:ok\n",
     false,
     {"[RESTART] RESTART requested by 127.0.0.1"},
     {"restart"}},
    {"Sleep",
     true,
     "ZELK:2.2.0:sleep",
     "ZELK:ok\n",
     false,
     {"[SLEEP] SLEEP requested by 127.0.0.1"},
     {"sleep"}},
    {"FieldsAfterTheThirdIgnored",
     true,
     "ZELK:2.2.0:shutdown:extra",
     "ZELK:ok\n",
     false,
     {"[POWER] SHUTDOWN requested by 127.0.0.1"},
     {"shutdown"}},
    {"LineEndTrimmed",
     true,
     "ZELK:2.2.0:shutdown\r\n",
     "ZELK:ok\n",
     false,
     {"[POWER] SHUTDOWN requested by 127.0.0.1"},
     {"shutdown"}},
    {"CommandsAreCaseSensitive",
     true,
     "ZELK:2.2.0:Shutdown",
     "ZELK:error:unknown_command\n",
     false,
     {unknown.arg("Shutdown")}},
    {"BlankInsideCounts",
     true,
     "ZELK:2.2.0: shutdown",
     "ZELK:error:unknown_command\n",
     false,
     {unknown.arg(" shutdown")}},
    {"EmptyCommand", true, "ZELK:2.2.0:", "ZELK:error:unknown_command\n", false, {unknown.arg("")}},
    {"StopServerIsUnknown",
     true,
     "ZELK:2.2.0:stop_server",
     "ZELK:error:unknown_command\n",
     false,
     {unknown.arg("stop_server")}},
    {"TwoMessagesInOneWriteAreOne",
     true,
     "ZELK:2.2.0:sleep\nZELK:2.2.0:status",
     "ZELK:error:unknown_command\n",
     false,
     {unknown.arg("sleep\\nZELK")}}, // the line feed escaped: no line of its own
    {"OneCharacterPerByte",
     true,
     "ZELK:2.2.0:caf\xC3\xA9",
     "ZELK:error:unknown_command\n",
     false,
     {unknown.arg(QString::fromUtf8("caf\xC3\x83\xC2\xA9"))}},
    {"MalformedKeepsSubscription", true, "ZELK:2.2.0", "ZELK:error:invalid_format\n", false, {}},
    {"SubscribeAgain", true, subscribe, "ZELK:ok\n", false, {connectedLine}},
    {"StatusWhenSubscribedCloses",
     true,
     "ZELK:2.2.0:status",
     "ZELK:online\n",
     true,
     {"[STATUS] Check from 127.0.0.1", disconnectedLine}},
    {"LegacyWordWhenSubscribedCloses",
     true,
     "Shutdown",
     "ok",
     true,
     {"[POWER] SHUTDOWN requested by 127.0.0.1 (legacy)", disconnectedLine},
     {"shutdown"}},
    {"LegacyStatusWhenSubscribedCloses", true, "checkServerStatus", "online", true, {disconnectedLine}},
};

// Joins the server fixture with one row of protocolCases for each test.
class TcpServerProtocol : public TcpServerServiceTest, public testing::WithParamInterface<ProtocolCase> {};

// Sends one message and checks its five effects: the reply, whether the connection stays open, the
// log lines, the actions started and the size of the registry.
TEST_P(TcpServerProtocol, AnswersLikeTheInAppServer) {
    const ProtocolCase& c = GetParam();
    const int port = start();
    // Drops the lines written by the start, so that the comparison begins with the connection.
    forgetLogs();

    // subscribedPhone() has already consumed its "ZELK:ok", so in both kinds of row the replies
    // begin with the answer to c.message.
    std::unique_ptr<Phone> phone = c.subscribed ? subscribedPhone(port) : std::make_unique<Phone>(port);
    QStringList expectedLog = c.log;
    if (c.subscribed)
        expectedLog.prepend(connectedLine);

    phone->send(c.message);
    ASSERT_TRUE(phone->waitForReplies(c.reply)) << phone->replies().toStdString();
    if (c.closes) {
        EXPECT_TRUE(phone->waitClosed());
    } else {
        settle(); // a blank chunk has no answer to wait for
        // The replies were not cleared, so the expected text is the first answer followed by the
        // probe's. An extra answer to the message itself would show up here as well.
        phone->send(probe);
        EXPECT_TRUE(phone->waitForReplies(c.reply + probeReply)) << phone->replies().toStdString();
    }
    // The result is ignored on purpose: if lines are missing, the comparison below fails and shows
    // both lists. The settle after it gives surplus lines time to appear.
    spinUntil([&] { return loggedLines().size() >= expectedLog.size(); }, 1s);
    settle();
    EXPECT_EQ(text(loggedLines()), text(expectedLog));
    EXPECT_EQ(commands.calls, c.actions);
    // The subscribed phone must still be registered unless its connection was closed; a phone that
    // never subscribed must not be in the registry at all.
    EXPECT_EQ(service.clients().size(), c.subscribed && !c.closes ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, TcpServerProtocol, testing::ValuesIn(protocolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Allowed phones ---

class TcpServerAllowedPeers : public TcpServerServiceTest,
                              public testing::WithParamInterface<halvane::test::AllowedPeerCase> {
protected:
    // Has to run before the phone sends anything. A case without onlyAllowed sets no peer check,
    // which leaves the service as the protocol tests use it, taking commands from the loopback
    // address.
    void configure(const halvane::test::AllowedPeerCase& c) {
        if (!c.onlyAllowed)
            return;
        // The list is built from normalised addresses; value() insists that each address of a case
        // has such a form.
        std::vector<std::string> allowed;
        for (const std::string& address : c.allowed)
            allowed.push_back(contract::normalisedAddress(address).value());
        // The check owns its list of peers through the capture, because the service calls it long
        // after the local vector is gone.
        service.setPeerCheck([peers = contract::AllowedPeers::only(allowed)](const QString& peer) {
            return peers.allows(peer.toStdString());
        });
    }
};

TEST_P(TcpServerAllowedPeers, PowerCommandsOnlyFromAllowedPeers) {
    const halvane::test::AllowedPeerCase& c = GetParam();
    configure(c);
    const int port = start();
    forgetLogs();
    const QString peer = QString::fromStdString(c.peer);

    Phone phone(port, QHostAddress(QHostAddress::LocalHost), QHostAddress(peer));
    QStringList expectedLog;
    if (c.subscribed) {
        phone.send(subscribe);
        ASSERT_TRUE(phone.waitForReplies("ZELK:ok\n"));
        // Cleared so that the command's reply can be compared alone, with or without a subscribe
        // before it.
        phone.received.clear();
        expectedLog << QStringLiteral("[+] Device connected: %1 (app v2.2.0)").arg(peer);
    }
    phone.send(QByteArray::fromStdString(c.message));
    const QByteArray reply = QByteArray::fromStdString(c.reply);
    ASSERT_TRUE(phone.waitForReplies(reply)) << phone.replies().toStdString();
    // An empty logLine stands for a case in which the message leaves no line in the server log.
    if (!c.logLine.empty())
        expectedLog << QString::fromStdString(c.logLine);
    spinUntil([&] { return loggedLines().size() >= expectedLog.size(); }, 1s);
    settle();
    EXPECT_EQ(text(loggedLines()), text(expectedLog));
    QStringList recorded;
    for (const std::string& call : c.recorded)
        recorded << QString::fromStdString(call);
    EXPECT_EQ(commands.calls, recorded);
    if (c.subscribed) {
        // Refused or not, the phone stays subscribed and is read on.
        phone.send(probe);
        EXPECT_TRUE(phone.waitForReplies(reply + probeReply)) << phone.replies().toStdString();
        EXPECT_EQ(service.clients().size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TcpServerAllowedPeers, testing::ValuesIn(halvane::test::allowedPeerCases()),
                         [](const auto& info) { return info.param.name; });

// A refused command never becomes the action that waits out the delay.
TEST_F(TcpServerServiceTest, ARefusedCommandNeverWaits) {
    // With 30 seconds of delay an accepted command stays visible as the pending action for the
    // whole test and is not carried out before the test ends.
    commands.setDelaySource([] { return std::chrono::seconds(30); });
    service.setPeerCheck([](const QString& peer) { return peer == "127.0.0.3"; });
    const int port = start();
    Phone stranger(port, QHostAddress(QHostAddress::LocalHost), QHostAddress("127.0.0.2"));
    stranger.send(subscribe);
    ASSERT_TRUE(stranger.waitForReplies("ZELK:ok\n"));
    stranger.send("ZELK:2.2.0:shutdown");
    // The subscribe is answered with ok even for a peer that is not allowed; the check applies to
    // the power command.
    ASSERT_TRUE(stranger.waitForReplies("ZELK:ok\nZELK:error:unauthorized\n"));
    settle();
    EXPECT_FALSE(commands.pendingAction());

    // The allowed phone is the counter-check: its command does become pending, so the empty
    // pending action above comes from the refusal and not from a delay that was not in force.
    Phone known(port, QHostAddress(QHostAddress::LocalHost), QHostAddress("127.0.0.3"));
    known.send(subscribe);
    ASSERT_TRUE(known.waitForReplies("ZELK:ok\n"));
    known.send("ZELK:2.2.0:sleep");
    ASSERT_TRUE(known.waitForReplies("ZELK:ok\nZELK:ok\n"));
    ASSERT_TRUE(spinUntil([&] { return commands.pendingAction().has_value(); }));
    EXPECT_EQ(commands.pendingAction()->requestedBy, "127.0.0.3");
    // Pending, not performed: the recorder has seen neither the refused nor the accepted command.
    EXPECT_TRUE(commands.calls.isEmpty());
}

// The heartbeat stays open to everyone: a phone that is not allowed still sees the server.
TEST_F(TcpServerServiceTest, APhoneNotAllowedStillGetsHeartbeats) {
    // Refuses every peer, so the heartbeats below cannot come from an address that happens to be
    // allowed.
    service.setPeerCheck([](const QString&) { return false; });
    service.setHeartbeatInterval(20ms);
    const int port = start();
    Phone phone(port, QHostAddress(QHostAddress::LocalHost), QHostAddress("127.0.0.2"));
    phone.send(subscribe);
    ASSERT_TRUE(phone.waitForReplies("ZELK:ok\n"));
    phone.send("ZELK:2.2.0:shutdown");
    ASSERT_TRUE(phone.waitForReplies("ZELK:ok\nZELK:error:unauthorized\n"));
    // Counting starts after the refusal. Heartbeats that came earlier would not show that the
    // phone is still being served.
    const int before = phone.heartbeats();
    EXPECT_TRUE(spinUntil([&] { return phone.heartbeats() >= before + 2; }));
}

TEST_F(TcpServerServiceTest, PowerCommandIsAnsweredBeforeTheActionEnds) {
    // Long compared with a round trip on loopback, so a reply that waited for the action would
    // find it finished and fail the check below.
    commands.holdFor = 300ms;
    QStringList logAtCall;
    // Takes a copy of the log at the moment of the call; looking afterwards could not tell whether
    // the request line came before the action or after it.
    commands.onCall = [&](const QString&) {
        logAtCall = loggedLines();
    };
    const int port = start();
    auto phone = subscribedPhone(port);

    phone->send("ZELK:2.2.0:sleep");
    ASSERT_TRUE(phone->waitForReplies("ZELK:ok\n"));
    // The action has already been started when the reply is seen, although its task is still
    // sleeping.
    EXPECT_EQ(commands.calls, QStringList{"sleep"});
    EXPECT_FALSE(commands.allFinished()) << "the reply waited for the action";
    // The request line comes before the action.
    ASSERT_FALSE(logAtCall.isEmpty());
    EXPECT_EQ(logAtCall.last(), "[SLEEP] SLEEP requested by 127.0.0.1");

    // The connection is served while the action still runs.
    phone->received.clear();
    phone->send(probe);
    EXPECT_TRUE(phone->waitForReplies(probeReply));
    EXPECT_FALSE(commands.allFinished());
}

TEST_F(TcpServerServiceTest, ShutdownReachesTheHostThroughTheBridge) {
    // A messenger of its own with a fake host on the other end. The fixture's command service
    // records calls and would not send anything across a bridge.
    BinaryMessenger bridge;
    halvane::test::FakeBridgePeer host(bridge);
    const QString channel = "halvane.bridge.halvane_desktop_app.PowerCommandsApi.shutdown";
    // The answer is set before the command is sent, so that the request finds it ready.
    host.answer(channel, MessageValue::list({nullptr}));
    CommandService realCommands(logger, bridge);
    // Declared after the command service it refers to, so it is destroyed first. The fixture
    // disposes its own server alone, which is why this one is disposed at the end of the test.
    TcpServerService server(logger, realCommands, appMode);
    server.setPort(0);
    ASSERT_TRUE(await(server.startServer()));

    Phone phone(server.listeningPort());
    phone.send(subscribe);
    ASSERT_TRUE(phone.waitForReplies("ZELK:ok\n"));
    phone.send("ZELK:2.2.0:shutdown");
    ASSERT_TRUE(phone.waitForReplies("ZELK:ok\nZELK:ok\n"));
    EXPECT_TRUE(spinUntil([&] { return host.requests(channel).size() == 1; }));
    EXPECT_TRUE(logger.contains("⏻ Executing SHUTDOWN", LogLevel::warning));
    await(server.dispose());
}

TEST_F(TcpServerServiceTest, FailureWhileHandlingDataDropsTheClient) {
    // Thrown by record() before a task exists, so the exception comes up inside the server's
    // handling of the received data.
    commands.onCall = [](const QString&) {
        throw std::runtime_error("host gone");
    };
    const int port = start();
    auto phone = subscribedPhone(port);
    auto other = subscribedPhone(port);
    forgetLogs();

    phone->send("ZELK:2.2.0:restart");
    // The phone still gets its ok: the reply goes out before the action is tried. After that the
    // connection is closed.
    ASSERT_TRUE(phone->waitForReplies("ZELK:ok\n"));
    EXPECT_TRUE(phone->waitClosed());
    EXPECT_TRUE(spinUntil([&] { return service.clients().size() == 1; }));
    settle();
    // Logged at error level, which loggedLines() leaves out, so it is looked up in the logger
    // directly.
    EXPECT_TRUE(logger.contains("❌ Error processing data: host gone", LogLevel::error));
    // Only in the application log, not in the server log.
    EXPECT_EQ(text(logLines),
              text(QStringList({"[RESTART] RESTART requested by 127.0.0.1", disconnectedLine})));
    // The failure costs one connection; the other phone keeps its place in the registry.
    EXPECT_EQ(registryPorts(), QList<quint16>{other->localPort()});
}

// Sends 60 unknown commands over one connection and checks that none is lost from the account:
// each one must appear as its own line or be counted in a summary.
TEST_F(TcpServerServiceTest, OneConnectionLogsAtMostTenLinesASecondAndSummarisesTheRest) {
    const int port = start();
    auto phone = subscribedPhone(port);
    constexpr int sent = 60;
    // Waiting for each reply keeps the commands apart; sent without waiting, several could reach
    // the server as one chunk and count as one message.
    for (int i = 0; i < sent; ++i) {
        phone->send("ZELK:2.2.0:bogus");
        ASSERT_TRUE(phone->waitForReplies("ZELK:error:unknown_command\n"));
        phone->received.clear();
    }
    phone->socket.disconnectFromHost();
    static const QRegularExpression summary(
        R"(^\[!\] (\d+) more log lines from 127\.0\.0\.1 left out \(over 10 a second\)$)");
    const QString unknown = R"([?] Unknown command "bogus" from 127.0.0.1)";
    int written = 0;
    int leftOut = 0;
    // Both numbers are worked out anew on each pass, as lines are still arriving and there may be
    // more than one summary. For example, 9 written lines and a summary of 51 make up the 60.
    ASSERT_TRUE(spinUntil([&] {
        written = static_cast<int>(logLines.count(unknown));
        leftOut = 0;
        for (const QString& line : logLines)
            if (const auto match = summary.match(line); match.hasMatch())
                leftOut += match.captured(1).toInt();
        return written + leftOut == sent;
    })) << text(logLines);
    // At ten lines a second 60 commands would need about six seconds to be written in full; round
    // trips on loopback are far quicker, so some must be left out.
    EXPECT_GT(leftOut, 0);
    // The subscribe line counts too: at most 10 in the first second.
    EXPECT_LE(written, sent - leftOut);
    EXPECT_TRUE(logLines.contains(connectedLine));
}

// A peer churning subscribes, each connection within its own budget, once took the window to
// hundreds of megabytes of queued lines.
TEST_F(TcpServerServiceTest, AllConnectionsTogetherLogAtMostAHundredLinesASecondAndSummariseTheRest) {
    // Captured once and returned for each reading of the clock. However long the loop takes, the
    // shared budget is not renewed.
    const auto frozen = contract::LogBudget::Clock::now();
    service.setLogClock([frozen] { return frozen; }); // every line falls in one second
    const int port = start();
    constexpr int phones = 60;
    // Each phone causes three lines: connected, unknown command, disconnected. That is far below
    // the limit of ten for one connection, so just the limit for all connections together can cut
    // in.
    for (int i = 0; i < phones; ++i) {
        auto phone = subscribedPhone(port);
        phone->send("ZELK:2.2.0:bogus");
        ASSERT_TRUE(phone->waitForReplies("ZELK:error:unknown_command\n"));
        phone->socket.disconnectFromHost();
        ASSERT_TRUE(phone->waitClosed());
        // Waits until the server has dropped the client, so that its disconnect line has been
        // counted before the next phone connects.
        ASSERT_TRUE(spinUntil([&] { return service.clients().empty(); }));
    }
    settle();
    const qsizetype peerLines = logLines.count(connectedLine) + logLines.count(disconnectedLine) +
                                logLines.count(R"([?] Unknown command "bogus" from 127.0.0.1)");
    // Exactly 100 of the 60 times 3, or 180, lines were written.
    EXPECT_EQ(peerLines, 100) << text(logLines);
    EXPECT_TRUE(logLines.filter("left out").isEmpty()) << "nothing is summed up while the second lasts";

    // Stopping sums up what the last second left out.
    await(service.stopServer());
    // 180 lines made less 100 written leaves 80. The summary must come out before the line that
    // reports the server as stopped.
    const QString summary = "[!] 80 more log lines left out (over 100 a second from all devices)";
    ASSERT_TRUE(spinUntil([&] { return logLines.contains(summary); })) << text(logLines);
    EXPECT_LT(logLines.indexOf(summary), logLines.indexOf("Server stopped"));
}

TEST_F(TcpServerServiceTest, PeerTextInALogLineIsEscapedAndCapped) {
    const int port = start();
    auto phone = subscribedPhone(port);
    forgetLogs();
    // The line feed is part of the command, and the text after it imitates one of the server's own
    // log lines; the 200 further characters take it over the length cap.
    phone->send("ZELK:2.2.0:x\nStopping server..." + QByteArray(200, 'y'));
    ASSERT_TRUE(phone->waitForReplies("ZELK:error:unknown_command\n"));
    ASSERT_TRUE(spinUntil([&] { return !logLines.isEmpty(); }));
    const QString line = logLines.first();
    EXPECT_FALSE(line.contains('\n'));
    // A raw string: the backslash and the n are two characters here, the escaped form in which the
    // line feed has to appear.
    EXPECT_TRUE(line.startsWith(R"([?] Unknown command "x\nStopping server...yyy)")) << line.toStdString();
    // The ellipsis stands inside the closing quote, so the peer's text was shortened and the
    // address after it kept.
    EXPECT_TRUE(line.endsWith(QString::fromUtf8("…\" from 127.0.0.1"))) << line.toStdString();
}

TEST_F(TcpServerServiceTest, ListensOnIpv4Only) {
    const int port = start();
    // Ends unconnected because nothing listens on that address family. The IPv4 phone on the same
    // port shows that the server itself is up.
    Phone ipv6(port, QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_FALSE(ipv6.connects());
    Phone ipv4(port);
    EXPECT_TRUE(ipv4.connects());
}

// --- Registry and heartbeat ---

TEST_F(TcpServerServiceTest, SubscribeAgainKeepsThePlace) {
    const int port = start();
    auto a = subscribedPhone(port);
    auto b = subscribedPhone(port);
    auto c = subscribedPhone(port);
    forgetLogs();

    // The same connection with another version: its entry is renewed in place, so b stays between
    // a and c, and the new version is logged.
    b->send("ZELK:3.0.1:subscribe");
    ASSERT_TRUE(b->waitForReplies("ZELK:ok\n"));
    EXPECT_EQ(registryPorts(), (QList<quint16>{a->localPort(), b->localPort(), c->localPort()}));
    EXPECT_EQ(text(loggedLines()), text(QStringList{"[+] Device connected: 127.0.0.1 (app v3.0.1)"}));
    // Both times are equal because no heartbeat has touched an entry yet; the fixture's interval
    // is an hour. This also holds for the entry that b renewed.
    for (const ConnectedClient& client : service.clients()) {
        EXPECT_EQ(client.ip, ip);
        EXPECT_EQ(client.connectedAt, client.lastActive);
    }
}

TEST_F(TcpServerServiceTest, HeartbeatsGoToSubscribedClientsInRegistryOrder) {
    service.setHeartbeatInterval(40ms);
    const int port = start();
    auto a = subscribedPhone(port);
    auto b = subscribedPhone(port);
    auto c = subscribedPhone(port);
    // Without keeping its place a would move behind c, and the order of the lastActive times
    // checked below would differ.
    a->send(subscribe); // a stays first
    ASSERT_TRUE(a->waitForReplies("ZELK:ok\n"));
    Phone unsubscribed(port);
    ASSERT_TRUE(unsubscribed.waitConnected());

    ASSERT_TRUE(
        spinUntil([&] { return a->heartbeats() >= 3 && b->heartbeats() >= 3 && c->heartbeats() >= 3; }));
    // Three rounds have passed, and a connection without a subscribe got no bytes at all.
    EXPECT_EQ(unsubscribed.received, "");
    // One pass writes to each client once, in registry order: later entries were reached later.
    ASSERT_EQ(service.clients().size(), 3u);
    // A reference to the live registry. No event loop runs from here to the last comparison, so no
    // heartbeat pass can change the times in between.
    const auto& clients = service.clients();
    EXPECT_EQ(clients[0].socket->peerPort(), a->localPort());
    EXPECT_GT(clients[0].lastActive, clients[0].connectedAt);
    EXPECT_LT(clients[0].lastActive, clients[1].lastActive);
    EXPECT_LT(clients[1].lastActive, clients[2].lastActive);
    EXPECT_EQ(text(loggedLines().filter("[-]")), "");
}

// A server without phones must not wake the application: the timer runs only while one is
// subscribed, whichever way the last one goes.
TEST_F(TcpServerServiceTest, TheHeartbeatRunsOnlyWhileAPhoneIsSubscribed) {
    const int port = start();
    EXPECT_FALSE(service.heartbeatArmed()) << "listening, no phone";
    Phone probe(port);
    // A status check is answered and closed without entering the registry, so it must not arm the
    // timer either.
    probe.send("ZELK:2.2.0:status");
    ASSERT_TRUE(probe.waitClosed());
    EXPECT_FALSE(service.heartbeatArmed()) << "a status probe subscribes nobody";

    auto first = subscribedPhone(port);
    EXPECT_TRUE(service.heartbeatArmed());
    auto second = subscribedPhone(port);
    // The phones leave in different ways, this one with an orderly close and the second with a
    // reset; both have to reach the code that disarms the timer.
    first->socket.disconnectFromHost();
    ASSERT_TRUE(spinUntil([&] { return service.clients().size() == 1; }));
    EXPECT_TRUE(service.heartbeatArmed()) << "one phone is still there";

    second->reset();
    ASSERT_TRUE(spinUntil([&] { return service.clients().empty(); }));
    EXPECT_FALSE(service.heartbeatArmed()) << "stopped with the last phone";

    // Arming has to work more than once, and stopping the server while a phone is still subscribed
    // has to disarm the timer too.
    auto third = subscribedPhone(port);
    EXPECT_TRUE(service.heartbeatArmed()) << "started again by the next";
    await(service.stopServer());
    EXPECT_FALSE(service.heartbeatArmed());
}

// A long registry is written in several stretches; every client still gets its heartbeat.
TEST_F(TcpServerServiceTest, HeartbeatsReachEveryClientOfALongRegistry) {
    service.setHeartbeatInterval(50ms);
    const int port = start();
    // Both ends of each connection live in this process, so 250 phones hold 500 file descriptors;
    // a larger number can run into the process limit.
    std::vector<std::unique_ptr<Phone>> phones;
    for (int i = 0; i < 250; ++i)
        phones.push_back(subscribedPhone(port));
    // Waits for three heartbeats at every phone, so a pass that ended after its first stretch
    // would leave the later phones at zero and time out.
    ASSERT_TRUE(spinUntil([&] {
        return std::all_of(phones.begin(), phones.end(), [](const auto& p) { return p->heartbeats() >= 3; });
    }));
    EXPECT_EQ(text(loggedLines().filter("[-]")), "");
}

TEST_F(TcpServerServiceTest, VanishedClientIsRemovedOnceAndOthersGoOn) {
    // Short, so that heartbeats keep being written around the moment the first phone vanishes.
    service.setHeartbeatInterval(20ms);
    const int port = start();
    auto gone = subscribedPhone(port);
    auto stays = subscribedPhone(port);
    forgetLogs();

    gone->reset();
    ASSERT_TRUE(spinUntil([&] { return service.clients().size() == 1; }));
    // Three more heartbeats after the removal show that the vanished client did not end the passes
    // for the rest. The log must hold one disconnect line, not one for each pass.
    const int before = stays->heartbeats();
    ASSERT_TRUE(spinUntil([&] { return stays->heartbeats() >= before + 3; }));
    EXPECT_EQ(text(loggedLines()), text(QStringList{disconnectedLine}));
    EXPECT_EQ(registryPorts(), QList<quint16>{stays->localPort()});
}

TEST_F(TcpServerServiceTest, ClientThatClosesIsRemovedWithItsLine) {
    const int port = start();
    auto phone = subscribedPhone(port);
    forgetLogs();
    phone->socket.disconnectFromHost();
    ASSERT_TRUE(spinUntil([&] { return service.clients().empty(); }));
    // Leaves time for a second disconnect line, which the comparison would then show.
    settle();
    EXPECT_EQ(text(loggedLines()), text(QStringList{disconnectedLine}));
}

// --- Start and stop ---

TEST_F(TcpServerServiceTest, StartLogsAndRuns) {
    const int port = start();
    EXPECT_EQ(service.status(), ServerStatus::running);
    // The first line names the configured port, which is 0, and the third the port really bound.
    EXPECT_EQ(text(loggedLines()),
              text(QStringList({"Starting server on port 0...", "=== Halvane Server ===",
                                QString("Listening on port %1").arg(port), "Waiting for connections..."})));
    // The start can finish before its statuses have been delivered by the stream, hence the wait
    // before they are compared.
    EXPECT_TRUE(spinUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (QList<ServerStatus>{ServerStatus::starting, ServerStatus::running}));
}

TEST_F(TcpServerServiceTest, StartWhileRunningChangesNothing) {
    const int port = start();
    // Both statuses of the first start must have arrived before the list is cleared, or they would
    // count as changes made by the second call.
    spinUntil([&] { return statuses.size() == 2; });
    forgetLogs();
    statuses.clear();

    // False means that this call started nothing; the server from the first call goes on running
    // on its port.
    EXPECT_FALSE(await(service.startServer()));
    settle();
    EXPECT_EQ(text(loggedLines()), text(QStringList{"Server is already running"}));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(service.listeningPort(), port);
}

TEST_F(TcpServerServiceTest, StopClosesEveryConnectionWithoutDisconnectLines) {
    const int port = start();
    auto a = subscribedPhone(port);
    auto b = subscribedPhone(port);
    Phone unsubscribed(port);
    ASSERT_TRUE(unsubscribed.waitConnected());
    // A connected phone means just that the system has completed the connection. The server
    // accepts it in the event loop, and the stop has to find all three accepted.
    settle();
    forgetLogs();
    spinUntil([&] { return statuses.size() == 2; });
    statuses.clear();

    await(service.stopServer());
    EXPECT_TRUE(a->waitClosed());
    EXPECT_TRUE(b->waitClosed());
    EXPECT_TRUE(unsubscribed.waitClosed());
    settle();
    EXPECT_EQ(text(loggedLines()),
              text(QStringList({"Stopping server...", "Server socket closed", "Server stopped"})));
    // A stop signals stopped twice after stopping. Listeners get both, so the order and the number
    // are fixed here.
    EXPECT_EQ(statuses,
              (QList<ServerStatus>{ServerStatus::stopping, ServerStatus::stopped, ServerStatus::stopped}));
    EXPECT_TRUE(service.clients().empty());
    // The port reads 0 as soon as nothing listens, even though the configured port is unchanged.
    EXPECT_EQ(service.listeningPort(), 0);
    Phone late(port);
    EXPECT_FALSE(late.connects());
}

TEST_F(TcpServerServiceTest, StopWhenNotRunningChangesNothing) {
    // A stop without a start must not walk through stopping and stopped: no line, no status.
    await(service.stopServer());
    settle();
    EXPECT_EQ(text(loggedLines()), text(QStringList{}));
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(service.status(), ServerStatus::stopped);
}

TEST_F(TcpServerServiceTest, TakenPortIsRetriedUntilItIsFree) {
    QTcpServer other;
    // Holds a port on the same IPv4 wildcard address so that the server's bind fails.
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    const int port = other.serverPort();
    service.setPort(port);

    // The call reports the first attempt and returns; the retries go on by themselves in the event
    // loop.
    EXPECT_FALSE(await(service.startServer()));
    EXPECT_EQ(service.status(), ServerStatus::error);
    const QString failed = "Failed to start server: ";
    ASSERT_TRUE(spinUntil([&] { return loggedLines().filter(failed).size() >= 3; }));
    other.close();
    ASSERT_TRUE(spinUntil([&] { return service.status() == ServerStatus::running; }));
    EXPECT_EQ(service.listeningPort(), port);

    const QStringList lines = loggedLines();
    const qsizetype attempts = lines.filter("Starting server on port").size();
    // At least three failures were seen, and the attempt that succeeded makes four.
    ASSERT_GE(attempts, 4);
    for (qsizetype i = 0; i + 1 < attempts; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[3 * i], QString("Starting server on port %1...").arg(port));
        EXPECT_TRUE(lines[3 * i + 1].startsWith(failed));
        EXPECT_GT(lines[3 * i + 1].size(), failed.size()) << "no system error text";
        EXPECT_EQ(lines[3 * i + 2], "🔄 Auto-restarting server in 2 seconds...");
    }
    EXPECT_EQ(text(lines.mid(3 * (attempts - 1))),
              text({QString("Starting server on port %1...").arg(port), "=== Halvane Server ===",
                    QString("Listening on port %1").arg(port), "Waiting for connections..."}));
    // Two statuses for each attempt: starting, then error, or running for the last one.
    ASSERT_TRUE(spinUntil([&] { return statuses.size() == 2 * attempts; }));
    for (qsizetype i = 0; i < attempts; ++i) {
        EXPECT_EQ(statuses[2 * i], ServerStatus::starting);
        EXPECT_EQ(statuses[2 * i + 1], i + 1 < attempts ? ServerStatus::error : ServerStatus::running);
    }
}

TEST_F(TcpServerServiceTest, StopEndsTheRetries) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    service.setPort(other.serverPort());
    EXPECT_FALSE(await(service.startServer()));
    // The second failure proves that a retry has already run on its own, so the stop below has
    // something to end.
    ASSERT_TRUE(spinUntil([&] { return loggedLines().filter("Failed to start server").size() >= 2; }));

    await(service.stopServer());
    const QStringList before = loggedLines();
    // Four times the fixture's restart delay of 50 ms, enough for a retry that was still scheduled
    // to show itself.
    settle(200ms);
    EXPECT_EQ(text(loggedLines()), text(before));
    // The status stays at error: there was no running server to stop, just a planned retry to
    // cancel.
    EXPECT_EQ(service.status(), ServerStatus::error);
}

// One way in which a start can end after a stop has come in the middle of it: the port is free or
// taken, and after is the status reached.
struct StopWhileStartingCase {
    const char* name;
    bool portTaken;
    ServerStatus after;
};

void PrintTo(const StopWhileStartingCase& c, std::ostream* out) {
    *out << c.name;
}

class StopWhileStarting : public TcpServerServiceTest,
                          public testing::WithParamInterface<StopWhileStartingCase> {};

TEST_P(StopWhileStarting, OnlyCancelsTheAutomaticRestart) {
    QTcpServer other;
    if (GetParam().portTaken) {
        ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
        service.setPort(other.serverPort());
    }
    // The task runs up to its first suspension within this call and is then left waiting, which
    // gives the stop a start that is halfway through.
    QCoro::Task<bool> starting = service.startServer();
    EXPECT_EQ(service.status(), ServerStatus::starting);
    // The stop returns without ending the start, so the status is still starting and the bind
    // takes place afterwards.
    await(service.stopServer());
    EXPECT_EQ(service.status(), ServerStatus::starting);

    // The task can only be moved, not copied. Its result is that of the bind, as if no stop had
    // been called.
    EXPECT_EQ(await(std::move(starting)), GetParam().after == ServerStatus::running);
    EXPECT_EQ(service.status(), GetParam().after);
    // With the port taken, a restart would follow after 50 ms. One start line and no announcement
    // after 200 ms show that the stop has cancelled it.
    settle(200ms);
    EXPECT_EQ(loggedLines().filter("Starting server").size(), 1);
    EXPECT_EQ(loggedLines().filter("Auto-restarting").size(), 0);
    EXPECT_EQ(service.status(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Binds, StopWhileStarting,
                         testing::Values(StopWhileStartingCase{"Succeeds", false, ServerStatus::running},
                                         StopWhileStartingCase{"Fails", true, ServerStatus::error}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpServerServiceTest, NewPortIsUsedAtTheNextStart) {
    const int first = start();
    QTcpServer holder; // keeps the new port taken until the end
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    const int second = holder.serverPort();
    service.setPort(second);
    // The new port is just noted; the running server stays on the old one and goes on accepting
    // phones there.
    EXPECT_EQ(service.listeningPort(), first);
    Phone phone(first);
    EXPECT_TRUE(phone.connects());

    await(service.stopServer());
    forgetLogs();
    // The start fails because the holder still has the port, which proves that the new port was
    // tried. Once it is released, the automatic retry takes it.
    EXPECT_FALSE(await(service.startServer()));
    // value(0) gives an empty string if there is no line, so the check fails instead of stopping
    // the program.
    EXPECT_EQ(loggedLines().value(0), QString("Starting server on port %1...").arg(second));
    holder.close();
    ASSERT_TRUE(spinUntil([&] { return service.status() == ServerStatus::running; }));
    EXPECT_EQ(service.listeningPort(), second);
}

TEST_F(TcpServerServiceTest, StopAndStartAgainOnTheSamePort) {
    const int port = start();
    // Pins the port the system chose; with 0 each round would get another one and prove nothing.
    service.setPort(port);
    for (int round = 0; round < 3; ++round) {
        // Closed by the server, its connection lingers on the port.
        auto phone = subscribedPhone(port);
        await(service.stopServer());
        ASSERT_TRUE(phone->waitClosed());
        // Must succeed at the first attempt: a failed bind returns false here, even if a later
        // retry would get the port.
        ASSERT_TRUE(await(service.startServer())) << text(loggedLines());
        EXPECT_EQ(service.listeningPort(), port);
    }
}

// Runs out of file descriptors just while a connection waits to be accepted.
TEST_F(TcpServerServiceTest, ListenerErrorIsLoggedAndTheServerKeepsListening) {
    const int port = start();
    forgetLogs();
    // A plain socket opened while descriptors are still available. The blocking connect is
    // completed by the system without the event loop, so the server has not accepted the
    // connection when the limit is lowered.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free number, which is given back at once. As a limit it shuts out
    // that number and all above it: if dup gives 21, the numbers 0 to 20 stay usable and the
    // server's accept finds none.
    const int lowestFree = ::dup(client);
    ::close(lowestFree);
    // Just the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again.
    rlimit exhausted = saved;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    // Kept in a variable and checked after the limit is restored; an assertion that left the test
    // here would leave the rest of the program without descriptors.
    const bool failed = spinUntil([&] { return !loggedLines().filter("Server error: ").isEmpty(); }, 2s);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(failed);

    QTcpSocket phone;
    // The Qt socket takes over the descriptor and closes it. The status request goes over the very
    // connection that could not be accepted, so an answer shows that the server has picked it up
    // after all.
    ASSERT_TRUE(phone.setSocketDescriptor(client));
    phone.write("ZELK:2.2.0:status");
    QByteArray reply;
    QObject::connect(&phone, &QTcpSocket::readyRead, [&] { reply += phone.readAll(); });
    EXPECT_TRUE(spinUntil([&] { return reply == "ZELK:online\n"; }, 5s));

    const QStringList lines = loggedLines();
    ASSERT_GE(lines.size(), 2);
    // 14 is the length of the prefix "Server error: ", so the system's own error text must follow
    // it.
    EXPECT_TRUE(lines[0].startsWith("Server error: ") && lines[0].size() > 14) << lines[0].toStdString();
    // The restart is announced, but a running server is not restarted.
    EXPECT_EQ(lines[1], "🔄 Auto-restarting server in 2 seconds...");
    EXPECT_TRUE(lines.filter("Starting server").isEmpty()) << lines.join('\n').toStdString();
    EXPECT_EQ(service.status(), ServerStatus::running);
}

// --- The real defaults ---

// A server with the intervals it ships with; the fixture's own is sped up.
TEST_F(TcpServerServiceTest, DefaultHeartbeatIsOneSecond) {
    // Uses the fixture's logger, commands and mode but sets neither interval. The fixture's own
    // service is not started in this test.
    TcpServerService shipped{logger, commands, appMode};
    shipped.setPort(0);
    ASSERT_TRUE(await(shipped.startServer()));
    Phone phone(shipped.listeningPort());
    phone.send(subscribe);
    ASSERT_TRUE(phone.waitForReplies("ZELK:ok\n"));
    ASSERT_TRUE(spinUntil([&] { return phone.heartbeats() >= 1; }, 3s));
    // Timing runs from the first heartbeat to the second, so the time taken by connecting and
    // subscribing does not count.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(spinUntil([&] { return phone.heartbeats() >= 2; }, 3s));
    // Coarse timers may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 900);
    await(shipped.dispose());
}

TEST_F(TcpServerServiceTest, DefaultRestartDelayIsTwoSeconds) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    TcpServerService shipped{logger, commands, appMode};
    shipped.setPort(other.serverPort());
    QElapsedTimer clock;
    // Started before the first attempt, so the time measured covers the whole delay up to the
    // second start line.
    clock.start();
    EXPECT_FALSE(await(shipped.startServer()));
    ASSERT_TRUE(spinUntil([&] { return loggedLines().filter("Starting server on port").size() >= 2; }, 5s));
    // 5 % less than 2000 ms is 1900 ms, the earliest a coarse timer may fire.
    EXPECT_GE(clock.elapsed(), 1900);
    other.close();
    ASSERT_TRUE(spinUntil([&] { return shipped.status() == ServerStatus::running; }, 5s));
    await(shipped.dispose());
}

// --- Streams and lifecycle ---

// Who receives a value is settled when it is made: a listener that comes after the start has
// made its first values, but before they arrive, gets only the later ones.
TEST_F(TcpServerServiceTest, StreamsDeliverLaterAndOnlyWhatCameAfter) {
    // Runs as far as its first suspension: the starting status and the first log line are made
    // here, for the listeners the fixture has already registered.
    QCoro::Task<bool> starting = service.startServer();
    EXPECT_EQ(service.status(), ServerStatus::starting);
    EXPECT_TRUE(statuses.isEmpty()) << "delivered inside the call";
    EXPECT_EQ(text(logLines), text(QStringList{}));

    // The context object for the extra listeners; their connections end with it when the test
    // returns, before the fixture disposes the service.
    QObject scope;
    QList<ServerStatus> lateStatuses;
    QStringList lateLines;
    service.statusStream().listen(&scope, [&](ServerStatus status) { lateStatuses.append(status); });
    service.logStream().listen(&scope, [&](const LogEntry& entry) { lateLines.append(entry.message()); });
    // Listeners that leave before the values arrive get none.
    QList<ServerStatus> leftStatuses;
    QStringList leftLines;
    QObject::disconnect(
        service.statusStream().listen(&scope, [&](ServerStatus status) { leftStatuses.append(status); }));
    QObject::disconnect(service.logStream().listen(
        &scope, [&](const LogEntry& entry) { leftLines.append(entry.message()); }));

    ASSERT_TRUE(await(std::move(starting)));
    // Two statuses and the four lines of a start; the settle after it would reveal a value
    // delivered twice.
    ASSERT_TRUE(spinUntil([&] { return statuses.size() == 2 && logLines.size() == 4; }));
    settle();
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::starting, ServerStatus::running}));
    EXPECT_EQ(lateStatuses, QList<ServerStatus>({ServerStatus::running}));
    // The late listener misses just the first line, made inside startServer(), and gets the other
    // three in the same order.
    EXPECT_EQ(text(lateLines), text(logLines.mid(1)));
    EXPECT_EQ(text(logLines.mid(1, 1)), text({"=== Halvane Server ==="}));
    EXPECT_TRUE(leftStatuses.isEmpty());
    EXPECT_EQ(text(leftLines), text(QStringList{}));

    lateStatuses.clear();
    lateLines.clear();
    await(service.stopServer());
    // A stop makes three statuses and three lines, and a listener that came late receives them
    // like any other.
    ASSERT_TRUE(spinUntil([&] { return lateStatuses.size() == 3 && lateLines.size() == 3; }));
    EXPECT_EQ(text(lateLines),
              text(QStringList({"Stopping server...", "Server socket closed", "Server stopped"})));
    // Every line goes to both the stream and the application log.
    EXPECT_EQ(text(logLines), text(loggedLines()));
}

TEST_F(TcpServerServiceTest, LogEntriesCarryTheirTime) {
    // Taken before the start, so each entry's time has to lie between this reading and the one in
    // the loop.
    const auto before = LogEntry::Clock::now();
    QObject scope;
    QList<LogEntry> entries;
    service.logStream().listen(&scope, [&](const LogEntry& e) { entries.append(e); });
    start();
    ASSERT_TRUE(spinUntil([&] { return entries.size() == 4; }));
    for (const LogEntry& entry : entries) {
        EXPECT_GE(entry.timestamp(), before);
        EXPECT_LE(entry.timestamp(), LogEntry::Clock::now());
    }
}

TEST_F(TcpServerServiceTest, DisposeStopsAndClosesTheStreams) {
    start();
    auto phone = subscribedPhone(service.listeningPort());
    // The statuses of the start have to be in before the list is cleared, so that the three
    // counted below belong to dispose alone.
    spinUntil([&] { return statuses.size() == 2; });
    statuses.clear();

    await(service.dispose());
    EXPECT_TRUE(phone->waitClosed());
    // What the stop made before the streams closed is still delivered: stopping and twice stopped.
    ASSERT_TRUE(spinUntil([&] { return statuses.size() == 3; }));
    EXPECT_EQ(service.status(), ServerStatus::stopped);

    // Closed: nothing more is signalled.
    statuses.clear();
    logLines.clear();
    // After dispose a start is refused. The fixture's destructor disposes the same service again,
    // so a second dispose must work too.
    EXPECT_FALSE(await(service.startServer()));
    settle();
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(text(logLines), text(QStringList{}));
}

TEST_F(TcpServerServiceTest, InitNamesTheMode) {
    await(service.init());
    EXPECT_TRUE(logger.contains("✅ TcpServerService initialized (embedded mode)", LogLevel::success));
}

} // namespace

// --- Standalone mode: everything goes to the daemon's process manager ---

namespace {

// The standalone mode with fake system programs: pgrep finds the daemon while the file
// "running" exists, a listener of the test answers for it on the configured port, and no daemon
// executable is there to start. The macOS forms unless a test builds the Linux ones.
class TcpServerServiceStandaloneTest : public testing::Test {
protected:
    // Lays out an application bundle in a temporary folder, lets the mode be found from it, and
    // builds the services in their macOS form.
    TcpServerServiceStandaloneTest() {
        const QString contents = root.filePath("Halvane Desktop.app/Contents");
        executable = contents + "/MacOS/Halvane Desktop";
        for (const char* file : {"/MacOS/Halvane Desktop", "/Resources/standalone.mode"})
            touch(contents + file);
        // A logger of its own keeps the lines about finding the mode out of logger, in which tests
        // count and compare entries.
        appMode = std::make_unique<AppModeService>(modeLogger, executable);
        // The daemon executable makes the mode; it goes again so a direct start finds nothing.
        touch(contents + "/Resources/server/Halvane Server");
        await(appMode->init());
        QFile::remove(contents + "/Resources/server/Halvane Server");

        // The hook is shell code run by the fake pgrep. With the file there it prints a process
        // number; without it the test command fails and nothing is printed, as when no process
        // matches.
        fakes.setHook("pgrep", "[ -f \"$fakes/running\" ] && echo 4242\n");
        settings = std::make_unique<SettingsService>(logger, preferences, *appMode,
                                                     [this] { return root.filePath("home"); });
        // Stored before build() runs, so that the daemon is looked for at the port where the
        // test's listener answers.
        EXPECT_TRUE(await(settings->setPort(listener.port())));
        build(true);
    }

    // Builds the whole set of services anew for one platform. The old ones go first, users before
    // what they use, because they hold references to the service manager and login item replaced
    // below. The streams belong to the new service, so they are listened to again, while statuses
    // and logLines keep what they held.
    void build(bool macOS) {
        if (service)
            await(service->dispose());
        service.reset();
        autoStart.reset();
        daemon.reset();
        const SystemPrograms programs = fakes.programs();
        if (macOS)
            serviceManager = std::make_unique<LaunchdServiceManager>(root.filePath("system"), programs);
        else
            serviceManager = std::make_unique<SystemdServiceManager>(root.filePath("system"), programs);
        loginItem = std::make_unique<SystemEventsGuiLoginItem>(runner, root.filePath("Halvane Desktop.app"),
                                                               programs);
        auto options = ServerProcessService::Options::forExecutable(executable, root.filePath("home"));
        options.programs = programs;
        // Short, so that tests in which no daemon answers do not wait long.
        options.answerLimit = 300ms;
        daemon = std::make_unique<ServerProcessService>(logger, runner, *serviceManager, options);
        autoStart = std::make_unique<AutoStartService>(
            logger, *appMode, preferences, messenger, *serviceManager, *loginItem, runner,
            AutoStartService::Options{executable, root.filePath("home"), root.path(), "alice"});
        service = std::make_unique<TcpServerService>(
            logger, commands, *appMode, TcpServerService::StandaloneServices{*daemon, *settings, *autoStart});
        service->statusStream().listen([this](ServerStatus status) { statuses.append(status); });
        service->logStream().listen([this](const LogEntry& entry) { logLines.append(entry.message()); });
    }

    // Nothing may stay pending: the daemon's manager starts status checks nobody waits for.
    ~TcpServerServiceStandaloneTest() override {
        // The file goes first, so a status check still on its way finds no daemon.
        QFile::remove(fakes.dir() + "/running");
        await(service->dispose());
    }

    // Creates missing parent folders, and an existing file is emptied, since opening for writing
    // alone truncates it. The assertion leaves just this function if it fails, so the test goes
    // on.
    static void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    void setDaemonRunning() { touch(fakes.dir() + "/running"); }

    // The direct start's daemon script has made itself known to pgrep (it runs on its own).
    bool startedDirectly() {
        return spinUntil([&] { return QFile::exists(fakes.dir() + "/running"); });
    }

    // A daemon to start directly: it only makes the fake pgrep find it (the listener answers).
    void installDaemonScript() {
        QFile script(root.filePath("Halvane Desktop.app/Contents/Resources/server/Halvane Server"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\ntouch '%1/running'\n").arg(fakes.dir()).toUtf8());
        script.close();
        // The owner's execute permission is what lets the direct start run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Each pkexec call counts as a prompt. osascript calls count just when their second argument
    // begins with "do shell script"; others ask for no administrator rights. value(1) gives an
    // empty string for a call with fewer arguments, which then does not match.
    QStringList adminPrompts() const {
        QList<QStringList> calls = fakes.calls("pkexec");
        for (const QStringList& call : fakes.calls("osascript"))
            if (call.value(1).startsWith("do shell script"))
                calls << call;
        QStringList prompts;
        for (const QStringList& call : calls)
            prompts << call.join(' ');
        return prompts;
    }

    static inline const QString notInstalled =
        "The server runs only while you are logged in: it is not installed as a system service";

    // Declared first because other members build their paths from it. The services further down go
    // in reverse order: service, then autoStart and daemon, then what they refer to.
    QTemporaryDir root;
    FakeSystemPrograms fakes;
    FakeDaemonListener listener;
    RecordingLogger logger, modeLogger;
    QtPreferencesStore preferences{root.filePath("preferences.ini")};
    BinaryMessenger messenger;
    RecordingCommandService commands{logger, messenger};
    // A real process runner: the programs do run, but they are the fake ones, except where a test
    // installs a daemon script.
    QtProcessRunner runner;
    QString executable;
    std::unique_ptr<AppModeService> appMode;
    std::unique_ptr<ServiceManager> serviceManager;
    std::unique_ptr<GuiLoginItem> loginItem;
    std::unique_ptr<SettingsService> settings;
    std::unique_ptr<ServerProcessService> daemon;
    std::unique_ptr<AutoStartService> autoStart;
    std::unique_ptr<TcpServerService> service;
    QList<ServerStatus> statuses;
    QStringList logLines;
};

} // namespace

TEST_F(TcpServerServiceStandaloneTest, InitChecksForTheDaemonFirst) {
    setDaemonRunning();
    await(service->init());
    EXPECT_EQ(service->status(), ServerStatus::running);
    // Init looks once; a second call to pgrep would mean a second check.
    EXPECT_EQ(fakes.calls("pgrep").size(), 1);
    // Being the last entry, this line shows that the check had finished before init reported
    // itself done.
    EXPECT_EQ(logger.entries.last().message, "✅ TcpServerService initialized (standalone mode)");
    EXPECT_EQ(logger.entries.last().tag, "TcpServerService");
    ASSERT_TRUE(spinUntil([&] { return !statuses.isEmpty() && !logLines.isEmpty(); }));
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::running}));
    EXPECT_EQ(text(logLines), text({"Server detected as running"}));
}

TEST_F(TcpServerServiceStandaloneTest, StartWritesTheConfigurationAndTurnsOnAutoStart) {
    const int port = listener.port();
    // A file left from the fixture's setup would hide a start that writes none.
    QFile::remove(root.filePath("home/.halvane/server_config.json"));
    setDaemonRunning();
    touch(serviceManager->definitionPath()); // installed: enabling asks nobody
    await(autoStart->init());

    EXPECT_TRUE(await(service->startServer(RequestedBy::person)));
    QFile config(root.filePath("home/.halvane/server_config.json"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_EQ(config.readAll(), QStringLiteral(R"({"port":%1})").arg(port).toUtf8());
    EXPECT_EQ(daemon->port(), port);
    QStringList lines;
    // Lines of all levels under this tag, not just info, so any additional message from the
    // service breaks the count of two.
    for (const auto& entry : logger.entries)
        if (entry.tag == "TcpServerService")
            lines << entry.message;
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("🚀 ") && lines[0].contains(QString::number(port)))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "🔍 Server status after start: ServerStatus.running");
    EXPECT_TRUE(logger.contains("🚀 Auto-start enabled", LogLevel::success));
    ASSERT_TRUE(spinUntil([&] { return logLines.contains("Server already running externally"); }));
    EXPECT_EQ(statuses.last(), ServerStatus::running);
    EXPECT_FALSE(logLines.contains(notInstalled));
    EXPECT_TRUE(adminPrompts().isEmpty());
}

TEST_F(TcpServerServiceStandaloneTest, DaemonThatDoesNotComeUpLeavesAutoStartAlone) {
    await(autoStart->init());
    // Neither a running daemon nor an executable to start: the start fails, and with it the step
    // that would have turned on auto-start and asked for a password.
    EXPECT_FALSE(await(service->startServer(RequestedBy::person)));
    EXPECT_EQ(service->status(), ServerStatus::error);
    EXPECT_TRUE(logger.contains("🔍 Server status after start: ServerStatus.error", LogLevel::info));
    EXPECT_FALSE(logger.contains("🚀 Auto-start enabled", LogLevel::success));
    EXPECT_TRUE(adminPrompts().isEmpty());
}

TEST_F(TcpServerServiceStandaloneTest, RefusedInstallDoesNotChangeTheResult) {
    setDaemonRunning();
    await(autoStart->init());
    // The fake osascript fails as it does when the password dialog is cancelled. The daemon is
    // running, so the start still counts as a success, and the window gets the line about the
    // missing installation.
    fakes.setExitCode("osascript", 1);
    fakes.setStderr("osascript", "User canceled.");
    EXPECT_TRUE(await(service->startServer(RequestedBy::person)));
    EXPECT_FALSE(autoStart->isEnabled());
    EXPECT_TRUE(logger.contains("⚠️ Failed to create LaunchDaemon: User canceled.", LogLevel::warning));
    EXPECT_EQ(adminPrompts().size(), 1);
    ASSERT_TRUE(spinUntil([&] { return logLines.contains(notInstalled); }));
}

// A hidden start or a restart on a new port asks nobody; the window says what that means.
TEST_F(TcpServerServiceStandaloneTest, StartOfTheApplicationsOwnAsksNobody) {
    for (const bool macOS : {true, false}) {
        SCOPED_TRACE(macOS ? "launchd" : "systemd");
        build(macOS);
        // The folder by which a running systemd is recognised; without it the Linux round would
        // find no systemd and would avoid the prompt for that reason.
        QDir().mkpath(root.filePath("system/run/systemd/system"));
        setDaemonRunning();
        await(autoStart->init());
        // logLines carries over from one build to the next. Without this the line from the launchd
        // round would satisfy the check in the systemd round.
        logLines.clear();
        // Called without RequestedBy::person, which is what keeps it from asking for a password.
        EXPECT_TRUE(await(service->startServer()));
        EXPECT_TRUE(adminPrompts().isEmpty());
        EXPECT_FALSE(autoStart->isEnabled());
        ASSERT_TRUE(spinUntil([&] { return logLines.contains(notInstalled); }));
        await(service->stopServer());
    }
}

// systemd starts the unit's daemon as it installs it: the person's first start asks once and
// then only confirms that daemon, starting none of its own (this bundle has none to start).
TEST_F(TcpServerServiceStandaloneTest, LinuxFirstStartInstallsTheUnitWhoseDaemonIsTheOnlyOne) {
    build(false);
    QDir().mkpath(root.filePath("system/run/systemd/system"));
    QDir().mkpath(root.filePath("system/etc/systemd/system"));
    // Runs the shell command handed to the fake pkexec, without other rights, and passes a failure
    // on. The unit file is therefore really copied, into the temporary system folder.
    fakes.setHook("pkexec", "if [ \"$2\" = \"-c\" ]; then \"$1\" -c \"$3\" || exit $?; fi\n");
    fakes.setHook("cp", "/bin/cp \"$@\" || exit $?\n");
    // Enabling with --now starts the unit as well, so the fake daemon must be found by pgrep from
    // this moment on.
    fakes.setHook("systemctl", "[ \"$1 $2\" = \"enable --now\" ] && touch \"$fakes/running\"\n");
    await(autoStart->init());

    EXPECT_TRUE(await(service->startServer(RequestedBy::person)));
    EXPECT_EQ(service->status(), ServerStatus::running);
    EXPECT_EQ(adminPrompts().size(), 1);
    EXPECT_TRUE(autoStart->isEnabled());
    // The complete list of calls: reload, then enable. A separate start command in between or
    // afterwards would mean that a second start was tried.
    EXPECT_EQ(fakes.calls("systemctl"),
              QList<QStringList>({{"daemon-reload"}, {"enable", "--now", "com.halvane.server.service"}}));
    ASSERT_TRUE(spinUntil([&] { return logLines.contains("Server started via systemd"); }));
    EXPECT_FALSE(logLines.contains(notInstalled));

    // Installed: a restart of the application's own goes through systemd and asks nobody.
    await(service->stopServer());
    // Nothing removes this file when the fake daemon is stopped, so the test does it before the
    // next start.
    QFile::remove(fakes.dir() + "/running");
    fakes.clearCalls("pkexec");
    EXPECT_TRUE(await(service->startServer()));
    EXPECT_TRUE(adminPrompts().isEmpty());
    // --no-ask-password keeps systemctl from asking for a password, so this start fails rather
    // than showing a prompt if rights are missing.
    EXPECT_EQ(fakes.calls("systemctl").last(),
              QStringList({"--no-ask-password", "start", "com.halvane.server.service"}));
}

TEST_F(TcpServerServiceStandaloneTest, LinuxRefusedPromptIsAskedAgainOnlyWhenStartIsPressed) {
    build(false);
    QDir().mkpath(root.filePath("system/run/systemd/system"));
    installDaemonScript();
    // 126 is the code pkexec returns when its dialog is dismissed.
    fakes.setExitCode("pkexec", 126);
    fakes.setStderr("pkexec", "Error executing command as another user: Request dismissed\n");
    await(autoStart->init());

    // Refused: our own daemon runs, and the window says what that means.
    EXPECT_TRUE(await(service->startServer(RequestedBy::person)));
    // The script runs on its own after the start returns. Waiting for its file keeps it from
    // appearing after the removal below, where it would look like a daemon already running.
    ASSERT_TRUE(startedDirectly());
    EXPECT_EQ(adminPrompts().size(), 1);
    EXPECT_TRUE(fakes.calls("systemctl").isEmpty());
    ASSERT_TRUE(spinUntil([&] { return logLines.contains(notInstalled); }));
    EXPECT_TRUE(logLines.contains(QStringLiteral("Server started on port %1").arg(listener.port())));

    // A restart of the application's own (a new port) asks nobody.
    await(service->stopServer());
    QFile::remove(fakes.dir() + "/running");
    EXPECT_TRUE(await(service->startServer()));
    ASSERT_TRUE(startedDirectly());
    // Still the one prompt from the first start: the earlier refusal is not asked about again on
    // the application's own account.
    EXPECT_EQ(adminPrompts().size(), 1);

    // Pressing Start again asks again.
    await(service->stopServer());
    QFile::remove(fakes.dir() + "/running");
    EXPECT_TRUE(await(service->startServer(RequestedBy::person)));
    EXPECT_EQ(adminPrompts().size(), 2);
}

// Without systemd nothing is installed and nobody is asked.
TEST_F(TcpServerServiceStandaloneTest, LinuxWithoutSystemdAsksNobody) {
    build(false);
    // Gives the direct start something to run, as no service manager can start the daemon here.
    installDaemonScript();
    await(autoStart->init());
    EXPECT_TRUE(await(service->startServer(RequestedBy::person)));
    EXPECT_TRUE(adminPrompts().isEmpty());
    EXPECT_TRUE(logger.contains("⚠️ Error creating systemd unit: systemd does not run this system",
                                LogLevel::warning));
    ASSERT_TRUE(spinUntil([&] { return logLines.contains(notInstalled); }));
}

// The window's "Clear log" reaches the daemon: its log file is emptied, and the lines it held are
// not followed into the window again.
TEST_F(TcpServerServiceStandaloneTest, TheStateMachinesClearLogEmptiesTheDaemonsLogFile) {
    const QString logPath = root.filePath("home/.halvane/Halvane Server.log");
    touch(logPath);
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // The date and time in front belong to the daemon's file. The entry shown in the window has
    // them split off, so the checks look for the message alone.
    log.write("2026/03/30 19:50:02 Listening on port 8081\n");
    log.close();
    setDaemonRunning();
    halvane::test::FakeNetworkInterfaceLister lister;
    VpnService vpn(logger, lister);
    NetworkInfoService network(logger, vpn, lister, runner, SystemFileReader(root.filePath("system-files")),
                               NetworkInfoService::Form::Linux);
    // Declared after the services it refers to, so it is destroyed before them.
    ServerBloc bloc(*autoStart, listener.port(), network, *settings, *service);
    await(service->init());
    // Looks at the state's present entries, so a line that was cleared is no longer found.
    const auto shown = [&](const QString& message) {
        for (const LogEntry& entry : bloc.state().logs())
            if (entry.message() == message)
                return true;
        return false;
    };
    ASSERT_TRUE(spinUntil([&] { return shown("Listening on port 8081"); }));

    bloc.add(OnClearLogs());
    ASSERT_TRUE(spinUntil([&] { return bloc.state().logs().isEmpty(); }));
    EXPECT_EQ(QFileInfo(logPath).size(), 0);
    // Appended as a daemon would write on after its file was emptied. Seeing this line proves that
    // the file is still followed from its new beginning.
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("2026/03/30 19:50:09 [STATUS] Check from 127.0.0.1\n");
    log.close();
    ASSERT_TRUE(spinUntil([&] { return shown("[STATUS] Check from 127.0.0.1"); }));
    // Checked after the new line has arrived, when a second reading of the old content would have
    // shown itself too.
    EXPECT_FALSE(shown("Listening on port 8081"));
    await(bloc.close());
}

TEST_F(TcpServerServiceStandaloneTest, OtherOperationsGoToTheDaemonsManager) {
    // The daemon found running listens where its configuration says.
    await(settings->syncServerConfig());
    setDaemonRunning();
    await(service->init());
    // The number goes through to the daemon's manager. The daemon already found keeps its port:
    // the stop message below still reaches the listener and not port 4321.
    service->setPort(4321);
    EXPECT_EQ(daemon->port(), 4321);

    touch(root.filePath("home/.halvane/Halvane Server.log"));
    QFile log(root.filePath("home/.halvane/Halvane Server.log"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("2026/03/30 19:50:02 Listening on port 8081\n");
    log.close();
    service->clearLogs();
    EXPECT_EQ(QFileInfo(log).size(), 0);

    await(service->stopServer());
    ASSERT_TRUE(spinUntil([&] { return !listener.messages().isEmpty(); }));
    // Stopping the daemon means sending it this command over TCP, exactly once. The server inside
    // the application answers the same command as unknown.
    EXPECT_EQ(listener.messages(), QList<QByteArray>({"ZELK:2.2.0:stop_server"}));
    EXPECT_EQ(service->status(), ServerStatus::stopped);
    EXPECT_EQ(service->listeningPort(), 0); // the application itself listens nowhere

    await(service->dispose());
    settle();
    statuses.clear();
    logLines.clear();
    // The daemon's manager is still alive and would report a running daemon; after dispose the
    // service must pass on neither status nor line.
    await(daemon->checkServerStatus()); // finds the daemon: nothing reaches the closed streams
    settle();
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(text(logLines), text({}));
}
