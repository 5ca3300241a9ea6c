/*
 * Drives ServerBloc with events and compares the state it shows with what the TCP server, the
 * settings and the network service really did. Events start and stop the server, store a port or
 * change the log; what the services report about status, log and network flows back into the
 * state. Handling is asynchronous, so the tests spin the event loop until a result shows, or let
 * some time pass where nothing may happen. The fixture records states, server statuses and errors,
 * and closes the machine while its services still exist.
 */
#include "app/core/ErrorHandler.h"
#include "app/core/StartupFlags.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/state/server/ServerBloc.h"
#include "tests/app/state/StateServices.h"
#include "tests/support/FakeServiceAnnouncer.h"

#include <QTcpServer>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using halvane::test::await;
using halvane::test::freePort;
using halvane::test::isEnabledChannel;
using halvane::test::RecordingLogger;
using halvane::test::setEnabledChannel;
using halvane::test::settle;
using halvane::test::spinUntil;
using halvane::test::wiredIp;
using halvane::test::wiredMac;
using namespace std::chrono_literals;

namespace {

class ServerBlocTest : public testing::Test, public halvane::test::StateServices {
protected:
    ServerBlocTest() {
        startup::setStartMinimized(false);
        ErrorHandler::instance().setLogger(&errors);
        // Listens from before a machine exists, so the list also holds statuses caused by a test
        // that starts the server itself. Tests that count statuses of one step clear it first.
        tcp.statusStream().listen([this](ServerStatus status) { serverStatuses.append(status); });
    }

    ~ServerBlocTest() override {
        // The wait has to happen here, while the services the machine uses are still alive. The
        // error recorder is taken out only afterwards, so it still gets what goes wrong during the
        // close.
        if (bloc)
            await(bloc->close());
        ErrorHandler::instance().setLogger(nullptr);
        // The flag is global to the process, and some tests here switch it on.
        startup::setStartMinimized(false);
    }

    ServerBloc& makeBloc(int initialPort = 0) {
        // Replaces the former machine, so a test that makes several closes each one first.
        bloc = std::make_unique<ServerBloc>(autoStart, initialPort, network, settings, tcp);
        // Connected after construction, so `states` holds changes only and never the state the
        // machine starts with.
        QObject::connect(bloc.get(), &ServerBloc::stateChanged,
                         [this](const ServerState& state) { states.append(state); });
        return *bloc;
    }

    // A machine whose initial network query has been shown.
    ServerBloc& readyBloc(int initialPort = 0) {
        ServerBloc& made = makeBloc(initialPort);
        // The first network query ends some time after construction. Waiting for its address keeps
        // that change out of what a test looks at next, and means that the network must have an
        // address when this is called.
        EXPECT_TRUE(spinUntil([&] { return made.state().ipAddress().has_value(); }));
        return made;
    }

    QStringList logMessages(const ServerBloc& machine) const {
        QStringList out;
        for (const LogEntry& entry : machine.state().logs())
            out << entry.message();
        return out;
    }

    RecordingLogger errors;
    QList<ServerStatus> serverStatuses;
    QList<ServerState> states;
    // Declared last, so it is destroyed before the lists its signal handler appends to.
    std::unique_ptr<ServerBloc> bloc;
};

// --- construction ---

TEST_F(ServerBlocTest, StartsFromTheServersStatusAndTheGivenPort) {
    // Port 0 lets the system choose, so the server is not on 9123. The state must show the port it
    // was given, not the one in use.
    tcp.setPort(0);
    ASSERT_TRUE(await(tcp.startServer()));
    ServerBloc& machine = makeBloc(9123);
    EXPECT_EQ(machine.state().status(), ServerStatus::running);
    EXPECT_EQ(machine.state().port(), 9123);
    // What the server logged before the machine existed is not taken over.
    EXPECT_TRUE(machine.state().logs().isEmpty());
    EXPECT_EQ(machine.state().vpnInfo(), VpnInfo::none());
}

struct InitialNetworkCase {
    const char* name;
    bool wired;
    std::optional<QString> ip;
    std::optional<QString> mac;
    // The whole line expected on standard output, without its line break.
    const char* printed;
};

// Found by GoogleTest through the argument's type. Without it a failing case would be printed as
// raw bytes.
void PrintTo(const InitialNetworkCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerBlocInitialNetwork : public ServerBlocTest,
                                 public testing::WithParamInterface<InitialNetworkCase> {};

TEST_P(ServerBlocInitialNetwork, IsPrintedAndShown) {
    const InitialNetworkCase& c = GetParam();
    if (!c.wired)
        setNoNetwork();
    // Capturing starts before the machine is made, because making it sets off the query that
    // prints the line.
    testing::internal::CaptureStdout();
    ServerBloc& machine = makeBloc();
    // The result is not checked here: the capture must be ended first, and the size check below
    // catches a timeout. Without a network there is no change to wait for, so that branch just
    // lets time pass.
    if (c.wired)
        spinUntil([&] { return states.size() == 1; });
    else
        settle(200ms);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, std::string(c.printed) + "\n");
    if (c.wired) {
        ASSERT_EQ(states.size(), 1);
        EXPECT_EQ(states.last().ipAddress(), c.ip);
        EXPECT_EQ(states.last().macAddress(), c.mac);
    } else {
        // Nothing to show: the state is unchanged, so nothing is published.
        EXPECT_TRUE(states.isEmpty());
    }
    EXPECT_EQ(machine.state().ipAddress(), c.ip);
    EXPECT_EQ(machine.state().macAddress(), c.mac);
}

INSTANTIATE_TEST_SUITE_P(
    , ServerBlocInitialNetwork,
    testing::Values(InitialNetworkCase{"Wired", true, wiredIp, wiredMac,
                                       "🔵 Initial network info: IP=192.168.1.20, MAC=AA:BB:CC:DD:EE:01"},
                    InitialNetworkCase{"NoNetwork", false, std::nullopt, std::nullopt,
                                       "🔵 Initial network info: IP=null, MAC=null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerBlocTest, StartsTheNetworkMonitorUnlessTheStartIsMinimised) {
    for (const bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "shown");
        startup::setStartMinimized(minimised);
        // The message of the first round would otherwise still be found in the second, where the
        // monitor must not start.
        logger.entries.clear();
        makeBloc();
        EXPECT_EQ(
            messagesTagged("NetworkInfoService").contains("🔍 Network monitoring started (interval: 0.02s)"),
            !minimised);
        // The machine is closed before the next round changes the flag and makes another one.
        await(bloc->close());
        bloc.reset();
    }
}

// --- start and stop ---

struct StartCase {
    const char* name;
    bool autoStartEnabled; // as the host reports it at init
    // The server is already listening when the start event is added.
    bool alreadyRunning;
    // How often the host must be asked to change auto-start.
    int enableCalls;
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerBlocStart : public ServerBlocTest, public testing::WithParamInterface<StartCase> {};

TEST_P(ServerBlocStart, StartsOnTheStatesPortAndTurnsAutoStartOnOnlyWhenNeeded) {
    const StartCase& c = GetParam();
    // Read by init below, so it decides whether the service believes auto-start is on when the
    // machine starts.
    host.answer(isEnabledChannel, MessageValue::list({c.autoStartEnabled}));
    await(autoStart.init());
    // From here on the host reports auto-start as on, as it would after being asked to enable it.
    host.answer(isEnabledChannel, MessageValue::list({true}));
    const int port = freePort();
    if (c.alreadyRunning) {
        tcp.setPort(port);
        ASSERT_TRUE(await(tcp.startServer()));
    }
    ServerBloc& machine = makeBloc(port);
    machine.add(OnStartServer());
    ASSERT_TRUE(
        spinUntil([&] { return runningOn(port) && machine.state().status() == ServerStatus::running; }));
    // Whatever the start does is over once the machine has closed.
    await(machine.close());
    EXPECT_EQ(host.requests(setEnabledChannel).size(), c.enableCalls);
    // With the server already running and auto-start off, this is false || 0 > 0. It must stay off
    // although the host would now answer true, since that start touches nothing.
    EXPECT_EQ(autoStart.isEnabled(), c.autoStartEnabled || c.enableCalls > 0);
    // The log the user sees says when the start made the application open at login.
    EXPECT_EQ(logMessages(machine).contains("startup.nowOpensAtLogin"), c.enableCalls > 0);
}

INSTANTIATE_TEST_SUITE_P(, ServerBlocStart,
                         testing::Values(StartCase{"FirstStartEnablesAutoStart", false, false, 1},
                                         StartCase{"AutoStartAlreadyOn", true, false, 0},
                                         StartCase{"ServerAlreadyRunning", false, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerBlocTest, StateFollowsTheServersStatusAndLogThroughStartAndStop) {
    const int port = freePort();
    ServerBloc& machine = readyBloc(port);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return machine.state().status() == ServerStatus::running; }));
    // Status and log reach the state separately, so each is waited for by itself.
    ASSERT_TRUE(spinUntil([&] { return logMessages(machine).contains("Waiting for connections..."); }));
    EXPECT_TRUE(logMessages(machine).contains(QStringLiteral("Listening on port %1").arg(port)));

    machine.add(OnStopServer());
    ASSERT_TRUE(spinUntil([&] { return logMessages(machine).contains("Server stopped"); }));
    ASSERT_TRUE(spinUntil([&] { return machine.state().status() == ServerStatus::stopped; }));
    EXPECT_EQ(tcp.status(), ServerStatus::stopped);
    EXPECT_EQ(tcp.listeningPort(), 0);
}

// --- port changes ---

TEST_F(ServerBlocTest, PortChangeWhileRunningStopsWaitsAndStartsOnceOnTheNewPort) {
    await(autoStart.init()); // the host keeps reporting auto-start off
    const int oldPort = freePort();
    ServerBloc& machine = readyBloc(oldPort);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return runningOn(oldPort); }));
    ASSERT_TRUE(spinUntil([&] { return logMessages(machine).contains("Waiting for connections..."); }));
    // The first start's request to the host must be in before the port changes. The final count of
    // 1 then shows that the restart made none.
    ASSERT_TRUE(spinUntil([&] { return host.requests(setEnabledChannel).size() == 1; }));
    // From here the list holds only what the port change causes.
    serverStatuses.clear();
    // Marks where the new log entries begin. This works because the log is still well below its
    // limit of 100, so no old entry falls off the front and shifts the index.
    const qsizetype logsBefore = machine.state().logs().size();

    const int newPort = freePort();
    machine.add(OnSetPort(newPort));
    ASSERT_TRUE(spinUntil([&] { return machine.state().port() == newPort; }));
    ASSERT_TRUE(spinUntil([&] { return runningOn(newPort); }));
    // Leaves time for a second restart to show before the statuses are counted.
    settle(100ms);

    EXPECT_EQ(settings.port(), newPort);
    EXPECT_EQ(preferences.getInt("server_port"), newPort);
    EXPECT_EQ(std::count(serverStatuses.begin(), serverStatuses.end(), ServerStatus::stopping), 1);
    EXPECT_EQ(std::count(serverStatuses.begin(), serverStatuses.end(), ServerStatus::starting), 1);
    const auto stopping = std::find(serverStatuses.begin(), serverStatuses.end(), ServerStatus::stopping);
    const auto starting = std::find(serverStatuses.begin(), serverStatuses.end(), ServerStatus::starting);
    // Both point into the same list, so comparing them compares positions: the stop comes before
    // the start.
    EXPECT_LT(stopping, starting);
    EXPECT_EQ(serverStatuses.last(), ServerStatus::running);

    const QList<LogEntry> logs = machine.state().logs().mid(logsBefore);
    const auto find = [&](const QString& message) {
        return std::find_if(logs.begin(), logs.end(),
                            [&](const LogEntry& e) { return e.message() == message; });
    };
    const auto stopped = find("Server stopped");
    const auto started = find(QStringLiteral("Starting server on port %1...").arg(newPort));
    ASSERT_NE(stopped, logs.end());
    ASSERT_NE(started, logs.end());
    // Less than a millisecond apart: the timer counts whole milliseconds on another clock.
    EXPECT_GE(started->timestamp() - stopped->timestamp(), 199ms);
    // Matches the start of the message only, so a start on any port counts, the old one included.
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const LogEntry& e) { return e.message().startsWith("Starting server"); }),
              1);
    EXPECT_EQ(host.requests(setEnabledChannel).size(), 1) << "auto-start is not touched";
}

TEST_F(ServerBlocTest, PortChangeWhileStoppedStoresItAndStartsNothing) {
    ServerBloc& machine = readyBloc(8081);
    const int newPort = freePort();
    machine.add(OnSetPort(newPort));
    ASSERT_TRUE(spinUntil([&] { return machine.state().port() == newPort; }));
    // Close waits for the handler to end.
    await(machine.close());
    EXPECT_EQ(settings.port(), newPort);
    // Not a single status change, so the server was neither started nor stopped on the way.
    EXPECT_TRUE(serverStatuses.isEmpty());
    EXPECT_EQ(tcp.status(), ServerStatus::stopped);
    EXPECT_TRUE(errors.entries.isEmpty());
}

TEST_F(ServerBlocTest, APortHeldByAnotherProgramIsSaidAndANewPortStartsTheServerThereAtOnce) {
    QTcpServer otherProgram;
    // Stays open for the whole test, so the taken port does not become free by chance.
    ASSERT_TRUE(otherProgram.listen(QHostAddress::AnyIPv4, 0));
    const int takenPort = otherProgram.serverPort();
    // The automatic retry would come only after the test: what starts the server is the port.
    tcp.setRestartDelay(std::chrono::hours(1));
    ServerBloc& machine = readyBloc(takenPort);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return machine.state().status() == ServerStatus::error; }));
    EXPECT_TRUE(machine.state().portInUse());

    const int freeOne = freePort();
    // From the error state a new port leads to a start. From the stopped state, as in the test
    // above, it is only stored.
    machine.add(OnSetPort(freeOne));
    ASSERT_TRUE(spinUntil([&] { return runningOn(freeOne); }, 5s));
    ASSERT_TRUE(spinUntil([&] { return machine.state().status() == ServerStatus::running; }));
    // The mark belongs to the failed start and must not outlast a successful one.
    EXPECT_FALSE(machine.state().portInUse());
    EXPECT_EQ(settings.port(), freeOne);
}

TEST_F(ServerBlocTest, AFailureOfAnotherKindDoesNotBlameAnotherProgram) {
    // A retry would leave the error state again, so it is put off beyond the end of the test.
    tcp.setRestartDelay(std::chrono::hours(1));
    // Out of range for a listener: the start fails, and no program holds anything.
    ServerBloc& machine = readyBloc(70000);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return machine.state().status() == ServerStatus::error; }));
    EXPECT_FALSE(machine.state().portInUse());
}

TEST_F(ServerBlocTest, RejectedPortIsShownReachesTheErrorHandlerAndLeavesTheServerAlone) {
    const int port = freePort();
    ServerBloc& machine = readyBloc(port);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return runningOn(port); }));
    // Lets the last changes of the first start pass, so that they are not taken for a restart
    // after the list is cleared.
    settle(50ms);
    serverStatuses.clear();

    machine.add(OnSetPort(70000));
    ASSERT_TRUE(spinUntil([&] { return !errors.entries.isEmpty(); }));
    // Longer than the pause of about 200 ms between stop and start, so a restart would have shown
    // both by now.
    settle(300ms);
    // The state shows the port that was asked for even though storing it failed.
    EXPECT_EQ(machine.state().port(), 70000);
    ASSERT_EQ(errors.entries.size(), 1);
    EXPECT_TRUE(errors.entries[0].message.startsWith("❌ Unhandled error: "))
        << errors.entries[0].message.toStdString();
    EXPECT_TRUE(errors.entries[0].message.contains("ServerBloc")) << errors.entries[0].message.toStdString();
    EXPECT_EQ(errors.entries[0].tag, "ErrorHandler");
    // Compared with the default and not with `port`, because the first port was only handed to the
    // machine and never stored.
    EXPECT_EQ(settings.port(), SettingsService::defaultPort) << "nothing stored";
    EXPECT_TRUE(serverStatuses.isEmpty()) << "no restart";
    EXPECT_TRUE(runningOn(port));
}

// --- log ---

TEST_F(ServerBlocTest, LogKeepsTheLatestHundredEntriesOldestFirst) {
    ServerBloc& machine = readyBloc();
    for (int i = 0; i < 100; ++i)
        machine.add(OnLogReceived(LogEntry::now(QStringLiteral("line %1").arg(i))));
    ASSERT_TRUE(spinUntil([&] { return machine.state().logs().size() == 100; }));
    EXPECT_EQ(machine.state().logs().first().message(), "line 0");

    machine.add(OnLogReceived(LogEntry::now("line 100")));
    ASSERT_TRUE(spinUntil([&] { return machine.state().logs().last().message() == "line 100"; }));
    EXPECT_EQ(machine.state().logs().size(), 100);
    EXPECT_EQ(machine.state().logs().first().message(), "line 1");

    for (int i = 101; i < 250; ++i)
        machine.add(OnLogReceived(LogEntry::now(QStringLiteral("line %1").arg(i))));
    ASSERT_TRUE(spinUntil([&] { return machine.state().logs().last().message() == "line 249"; }));
    EXPECT_EQ(machine.state().logs().size(), 100);
    // 250 lines went in and 100 are kept, so the first one left is 250 - 100 = 150.
    EXPECT_EQ(machine.state().logs().first().message(), "line 150");
    // Checks the states signalled on the way too, so the limit is not exceeded for a moment and
    // trimmed afterwards.
    for (const ServerState& state : states)
        EXPECT_LE(state.logs().size(), 100);
}

TEST_F(ServerBlocTest, ClearLogsEmptiesTheList) {
    ServerBloc& machine = readyBloc();
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return logMessages(machine).contains("Waiting for connections..."); }));
    machine.add(OnClearLogs());
    ASSERT_TRUE(spinUntil([&] { return machine.state().logs().isEmpty(); }));
    EXPECT_TRUE(states.last().logs().isEmpty());
    // Clearing the log leaves the rest of the state alone, and the server goes on running.
    EXPECT_EQ(machine.state().status(), ServerStatus::running);
}

// --- network ---

TEST_F(ServerBlocTest, NetworkLossFromTheMonitorClearsAddressAndMac) {
    ServerBloc& machine = readyBloc();
    EXPECT_EQ(machine.state().macAddress(), wiredMac);
    setNoNetwork();
    // No event is added by the test: the monitor, which looks again every 0.02 s, has to notice
    // the change.
    ASSERT_TRUE(spinUntil([&] { return !machine.state().ipAddress(); }));
    EXPECT_FALSE(machine.state().macAddress());

    setWiredNetwork();
    ASSERT_TRUE(spinUntil([&] { return machine.state().ipAddress() == wiredIp; }));
    EXPECT_EQ(machine.state().macAddress(), wiredMac);
}

// The ".local" name comes and goes with what the DNS-SD service finds; a machine that starts
// following while the name resolves starts with it.
TEST_F(ServerBlocTest, TheLocalNameFollowsDiscovery) {
    halvane::test::FakeServiceAnnouncer announcer;
    DiscoveryService discovery(logger, announcer, tcp, appMode, lister,
                               {.computerName = "studio", .hostName = "studio", .version = "9.9.9"});
    await(discovery.init());
    ASSERT_EQ(announcer.watches.size(), 1);
    // The name already resolves before the machine begins to follow it, which covers the case of
    // joining late.
    announcer.watches[0]->answer({QHostAddress(wiredIp)});

    ServerBloc& machine = readyBloc();
    // Discovery alone changes nothing; the name appears only after followLocalName.
    EXPECT_EQ(machine.state().localName(), std::nullopt);
    machine.followLocalName(discovery);
    ASSERT_TRUE(spinUntil([&] { return machine.state().localName() == QString("studio.local"); }));

    // An empty list of addresses means that the name no longer resolves.
    announcer.watches[0]->answer({});
    ASSERT_TRUE(spinUntil([&] { return !machine.state().localName(); }));
    announcer.watches[0]->answer({QHostAddress(wiredIp)});
    ASSERT_TRUE(spinUntil([&] { return machine.state().localName() == QString("studio.local"); }));
    // The machine follows `discovery`, which is local to this test and gone before the fixture's
    // destructor runs. So the machine is closed and destroyed here.
    await(bloc->close());
    bloc.reset();
}

TEST_F(ServerBlocTest, NetworkEventClearsAbsentAddressesAndKeepsTheVpnHintWhenNoneIsGiven) {
    startup::setStartMinimized(true); // no monitor to interfere
    ServerBloc& machine = readyBloc();
    const VpnInfo vpnOn(true, QString("wg0"), QString("WireGuard"), QString("10.6.0.2"));

    // Sets all three values, so that the next two events show which of them an absent value
    // clears.
    machine.add(OnNetworkInfoChanged(QString("10.0.0.5"), QString("AA:BB:CC:00:00:02"), vpnOn));
    ASSERT_TRUE(spinUntil([&] { return machine.state().vpnInfo() == vpnOn; }));
    EXPECT_EQ(machine.state().ipAddress(), "10.0.0.5");

    // An absent MAC clears the one shown, but an absent VPN hint means "not known" and keeps the
    // last one.
    machine.add(OnNetworkInfoChanged(QString("10.0.0.6"), std::nullopt, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return machine.state().ipAddress() == "10.0.0.6"; }));
    EXPECT_FALSE(machine.state().macAddress());
    EXPECT_EQ(machine.state().vpnInfo(), vpnOn);

    // VpnInfo::none() is a value and not an absent one, so this time the hint is replaced.
    machine.add(OnNetworkInfoChanged(std::nullopt, QString("AA:BB:CC:00:00:03"), VpnInfo::none()));
    ASSERT_TRUE(spinUntil([&] { return !machine.state().ipAddress(); }));
    EXPECT_EQ(machine.state().macAddress(), "AA:BB:CC:00:00:03");
    EXPECT_EQ(machine.state().vpnInfo(), VpnInfo::none());
}

// --- close ---

TEST_F(ServerBlocTest, CloseEndsSubscriptionsThenDisposesNetworkThenServerAndSignalsNothingMore) {
    const int port = freePort();
    ServerBloc& machine = readyBloc(port);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return machine.state().status() == ServerStatus::running; }));
    // Log lines and statuses of the start still on their way must arrive before the lists are
    // cleared.
    settle(50ms);
    states.clear();
    logger.entries.clear();

    await(machine.close());
    EXPECT_TRUE(machine.isClosed());
    EXPECT_EQ(tcp.status(), ServerStatus::stopped);
    EXPECT_EQ(tcp.listeningPort(), 0);

    const QStringList lines = logger.messages();
    // The order of closing is read from the log: the index of the network line must be lower than
    // that of the server line.
    const auto networkStopped = lines.indexOf("⏹️ Network monitoring stopped");
    const auto serverStopping = lines.indexOf("Stopping server...");
    ASSERT_NE(networkStopped, -1);
    ASSERT_NE(serverStopping, -1);
    EXPECT_LT(networkStopped, serverStopping);

    // The server's stop came after the subscriptions ended: the state never saw it.
    setNoNetwork();
    // Several rounds of the 0.02 s monitor, so one still running would have reported the loss.
    settle(150ms);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(machine.state().status(), ServerStatus::running);
    EXPECT_EQ(machine.state().ipAddress(), wiredIp);

    // An event added after close is dropped: neither the state nor the stored port takes 9999.
    machine.add(OnSetPort(9999));
    settle(50ms);
    EXPECT_EQ(machine.state().port(), port);
    EXPECT_EQ(settings.port(), 8081);
}

TEST_F(ServerBlocTest, CloseWaitsForARestartUnderWay) {
    const int port = freePort();
    ServerBloc& machine = readyBloc(port);
    machine.add(OnStartServer());
    ASSERT_TRUE(spinUntil([&] { return runningOn(port); }));
    const int newPort = freePort();
    machine.add(OnSetPort(newPort));
    // In a restart this status lasts only for the pause before the new start, and the close has to
    // fall into that pause.
    ASSERT_TRUE(spinUntil([&] { return tcp.status() == ServerStatus::stopped; }));
    // In the pause between stop and start.
    await(machine.close());
    settle(50ms);
    // No start after the pause: the machine was closing.
    EXPECT_EQ(tcp.listeningPort(), 0);
    EXPECT_EQ(tcp.status(), ServerStatus::stopped);
    // The list was never cleared, so the one start counted is the first one, on the old port.
    EXPECT_EQ(std::count(serverStatuses.begin(), serverStatuses.end(), ServerStatus::starting), 1);
}

// --- values ---

TEST(ServerEvents, AreEqualWhenTheirPayloadsAre) {
    EXPECT_EQ(OnSetPort(9000), OnSetPort(9000));
    EXPECT_NE(OnSetPort(9000), OnSetPort(1));
    EXPECT_EQ(OnStartServer(), OnStartServer());
    EXPECT_EQ(OnServerStatusChanged(ServerStatus::running), OnServerStatusChanged(ServerStatus::running));
    EXPECT_NE(OnServerStatusChanged(ServerStatus::running), OnServerStatusChanged(ServerStatus::error));
    const VpnInfo vpn(true, QString("tun0"), QString("OpenVPN"), QString("10.8.0.2"));
    EXPECT_EQ(OnNetworkInfoChanged(QString("10.0.0.1"), std::nullopt, vpn),
              OnNetworkInfoChanged(QString("10.0.0.1"), std::nullopt, vpn));
    // An absent VPN hint is not the same as a given one, since the machine treats the two
    // differently.
    EXPECT_NE(OnNetworkInfoChanged(QString("10.0.0.1"), std::nullopt, vpn),
              OnNetworkInfoChanged(QString("10.0.0.1"), std::nullopt, std::nullopt));
}

TEST(ServerStateCopy, ReplacesGivenFieldsAndClearsAddressesOnRequest) {
    const VpnInfo vpn(true, QString("tun0"), QString("OpenVPN"), QString("10.8.0.2"));
    const ServerState base =
        ServerState(ServerStatus::stopped, 8081)
            .copyWith({.ipAddress = QString("10.0.0.1"), .macAddress = QString("AA"), .vpnInfo = vpn});
    // A field left out means "keep", so an empty change gives an equal state.
    EXPECT_EQ(base.copyWith({}), base);
    const ServerState running = base.copyWith({.status = ServerStatus::running});
    EXPECT_EQ(running.status(), ServerStatus::running);
    EXPECT_EQ(running.ipAddress(), "10.0.0.1");
    EXPECT_EQ(running.port(), 8081);
    EXPECT_EQ(base.status(), ServerStatus::stopped) << "the original is unchanged";

    // The clear flag wins over a value given with it: the result has no address, not 10.0.0.9. A
    // flag is needed because an absent value already means "keep".
    const ServerState cleared = base.copyWith({.ipAddress = QString("10.0.0.9"), .clearIpAddress = true});
    EXPECT_EQ(cleared.ipAddress(), std::nullopt);
    EXPECT_EQ(cleared.macAddress(), "AA");
    EXPECT_EQ(base.copyWith({.clearMacAddress = true}).macAddress(), std::nullopt);
    // Clearing one field leaves its neighbours as they were.
    EXPECT_EQ(base.copyWith({.clearMacAddress = true}).vpnInfo(), vpn);
    EXPECT_NE(base.copyWith({.port = 9000}), base);
}

} // namespace
