/*
 * Checks the power commands in two parts. The first runs the real CommandService against a fake
 * host on the messenger and looks at the result, the log lines and the number of requests. The
 * second covers the delay before an action: a fake clock moves time by hand, and a table of steps
 * is played against the service, the session's signals and the server. There a subclass records
 * the actions in place of asking the host, except in the test that follows a delayed sleep through
 * to the host's channel.
 */
#include "app/core/AppModeService.h"
#include "app/services/command/CommandService.h"
#include "app/services/server/TcpServerService.h"
#include "platform/SessionEvents.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/FakeAlarmClock.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>
#include <ostream>

using halvane::test::await;
using halvane::test::FakeBridgePeer;
using halvane::test::RecordingLogger;

namespace {

// One row for each command, so the same tests run over all three. The name serves both as the
// trace label and as the word in the expected error line, so it must match what the service logs.
struct Action {
    const char* name;
    QCoro::Task<bool> (CommandService::*execute)();
    QString warningLine;
    QString channel;
};

const Action actions[] = {
    {"shutdown", &CommandService::executeShutdown, "⏻ Executing SHUTDOWN",
     "halvane.bridge.halvane_desktop_app.PowerCommandsApi.shutdown"},
    {"restart", &CommandService::executeRestart, "🔄 Executing RESTART",
     "halvane.bridge.halvane_desktop_app.PowerCommandsApi.restart"},
    {"sleep", &CommandService::executeSleep, "😴 Executing SLEEP",
     "halvane.bridge.halvane_desktop_app.PowerCommandsApi.sleep"},
};

class CommandServiceTest : public testing::Test {
protected:
    // Calls through the member pointer and runs the task to its end, so the log and the host's
    // requests are complete when it returns.
    bool execute(const Action& action) { return await((service.*action.execute)()); }

    // Compares the whole log in order, so an extra line fails as well as a missing one. The size
    // is asserted first because the loop indexes the entries by the expected count; that assertion
    // leaves only this helper, not the calling test.
    void expectLog(const QList<std::pair<QString, LogLevel>>& expected) {
        ASSERT_EQ(logger.entries.size(), expected.size()) << logger.messages().join("\n").toStdString();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(logger.entries[i].message, expected[i].first);
            EXPECT_EQ(logger.entries[i].level, expected[i].second);
            EXPECT_EQ(logger.entries[i].tag, "CommandService");
        }
    }

    // Members are built in the order declared: the logger and the messenger come first because the
    // host and the service are constructed from them.
    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeBridgePeer host{messenger};
    CommandService service{logger, messenger};
};

} // namespace

TEST_F(CommandServiceTest, HostThatAnswersGivesTrueAndOneWarning) {
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        // The logger is shared by all rows, and expectLog counts every entry, so lines left by the
        // row before would fail this one.
        logger.entries.clear();
        // A list of one null is the host's answer for success with no value.
        host.answer(action.channel, MessageValue::list({nullptr}));
        EXPECT_TRUE(execute(action));
        expectLog({{action.warningLine, LogLevel::warning}});
        // Each action has its own channel, so the count is 1 in every pass although the host is
        // not reset.
        EXPECT_EQ(host.requests(action.channel).size(), 1);
    }
}

TEST_F(CommandServiceTest, HostThatFailsGivesFalseAndTheErrorLine) {
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        logger.entries.clear();
        // A list of three is an error: code, message and details. They appear in that order in the
        // logged BridgeError, with the null details written as "null".
        host.answer(action.channel, MessageValue::list({"SCRIPT_ERROR", "Not authorised", nullptr}));
        EXPECT_FALSE(execute(action));
        expectLog({{action.warningLine, LogLevel::warning},
                   {QString("❌ Error executing %1: BridgeError(SCRIPT_ERROR, Not authorised, null)")
                        .arg(action.name),
                    LogLevel::error}});
    }
}

// No answer is set up here, so nothing handles the channel. The call must still finish, with false
// and an error naming the channel, and not hang or throw to the caller.
TEST_F(CommandServiceTest, AbsentHostGivesFalseAndTheConnectionError) {
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        logger.entries.clear();
        EXPECT_FALSE(execute(action));
        expectLog(
            {{action.warningLine, LogLevel::warning},
             {QString("❌ Error executing %1: BridgeError(channel-error, Unable to establish connection on "
                      "channel: \"%2\"., null)")
                  .arg(action.name, action.channel),
              LogLevel::error}});
    }
}

TEST_F(CommandServiceTest, InitLogsSuccess) {
    await(service.init());
    expectLog({{"✅ CommandService initialized", LogLevel::success}});
}

TEST_F(CommandServiceTest, OverlappingCommandsEachMakeTheirOwnCall) {
    // Keeps the first request's reply so that it can be sent after the second call has already
    // finished.
    std::optional<BinaryReply> first;
    messenger.setMessageHandler(actions[0].channel, [&](const QByteArray&, BinaryReply reply) {
        if (!first)
            first = reply;
        else
            reply(StandardMessageCodec().encode(MessageValue::list({nullptr})));
    });
    auto waiting = service.executeShutdown();
    // The first request must have reached the handler before the second call is made, since the
    // handler tells them apart by order of arrival.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return first.has_value(); }));
    // The second call gets its own answer and ends with true while the first is still open.
    EXPECT_TRUE(await(service.executeShutdown()));
    (*first)(StandardMessageCodec().encode(MessageValue::list({"E", "late", nullptr})));
    // The late error belongs to the first call alone: it ends with false, though the second
    // already gave true. A shared reply or result would mix the two up.
    EXPECT_FALSE(await(std::move(waiting)));
}

// --- The delay before a power action ---

namespace {

using namespace std::chrono_literals;
using contract::PowerAction;
using halvane::test::FakeAlarmClock;

// Records the actions carried out, at the moment they are, instead of asking the host.
class RecordingCommands : public CommandService {
public:
    using CommandService::CommandService;

    QCoro::Task<bool> executeShutdown() override { return record("shutdown"); }
    QCoro::Task<bool> executeRestart() override { return record("restart"); }
    QCoro::Task<bool> executeSleep() override { return record("sleep"); }

    QStringList calls;

private:
    // Has nothing to wait for, and a QCoro task starts running when called, so the action is in
    // the list before the caller gets the task back. Steps can thus be checked without running an
    // event loop.
    QCoro::Task<bool> record(QString action) {
        calls.append(action);
        co_return true;
    }
};

// One thing that happens while an action may wait.
struct Step {
    // The fields beside the kind matter only to some steps: ask uses the action and the requester,
    // advance and setDelay use the seconds, and the others use none.
    enum class Kind { ask, advance, cancel, now, stopServer, quit, sessionEnd, setDelay };
    Kind kind;
    PowerAction action = PowerAction::shutdown;
    QString by;
    int seconds = 0;
};

// The default requester keeps the table short; a case passes another address where it matters who
// asked.
Step ask(PowerAction action, QString by = "192.168.1.23") {
    return {Step::Kind::ask, action, std::move(by), 0};
}
Step advance(int seconds) {
    return {Step::Kind::advance, {}, {}, seconds};
}
Step setDelay(int seconds) {
    return {Step::Kind::setDelay, {}, {}, seconds};
}
const Step cancel{Step::Kind::cancel, {}, {}, 0};
const Step now{Step::Kind::now, {}, {}, 0};
const Step stopServer{Step::Kind::stopServer, {}, {}, 0};
const Step quit{Step::Kind::quit, {}, {}, 0};
const Step sessionEnd{Step::Kind::sessionEnd, {}, {}, 0};

// The wait expected to be left over after the last step. The replaced action is empty unless this
// wait took the place of another one.
struct Waiting {
    PowerAction action;
    QString requestedBy;
    std::optional<PowerAction> replaced;
};

// One scenario. The delay is in seconds and holds before the first step; 0 means the action is
// carried out at once. An empty pending means no wait may be left, and the calls and log lines are
// compared in full and in order.
struct RuleCase {
    const char* name;
    int delay;
    std::vector<Step> steps;
    // After the steps.
    std::optional<Waiting> pending;
    QStringList calls;
    QStringList log;
};

// GoogleTest finds this by argument lookup and prints a failing case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

class CommandServiceDelay : public testing::TestWithParam<RuleCase> {
protected:
    // Plays one step. Time moves only through advance, so a case says exactly how many seconds lie
    // between two requests.
    void run(const Step& step) {
        switch (step.kind) {
        case Step::Kind::ask:
            commands.request(step.action, step.by);
            break;
        case Step::Kind::advance:
            clock.advance(std::chrono::seconds(step.seconds));
            break;
        case Step::Kind::cancel:
            commands.cancelPending(CommandService::CancelReason::onThisComputer);
            break;
        case Step::Kind::now:
            commands.carryOutPendingNow();
            break;
        case Step::Kind::stopServer:
            // No step starts the server, so a wait must be cancelled by the stop even when the
            // server was not running.
            await(server.stopServer());
            break;
        case Step::Kind::quit:
            // The signals are emitted by hand on the same SessionEvents object that was handed to
            // the commands in their options.
            Q_EMIT session.quitting();
            break;
        case Step::Kind::sessionEnd:
            Q_EMIT session.sessionEnding();
            break;
        case Step::Kind::setDelay:
            // Changes only what the delay source returns the next time it is asked; a wait under
            // way must keep its own count.
            delay = std::chrono::seconds(step.seconds);
            break;
        }
    }

    // The server log's lines about waits, as CommandService logs them.
    QStringList serverLog() const {
        // The tag and the info level together pick out the wait lines; warnings, errors and lines
        // from other parts such as the server stay out of the comparison.
        QStringList lines;
        for (const auto& entry : logger.entries)
            if (entry.tag == "CommandService" && entry.level == LogLevel::info)
                lines << entry.message;
        return lines;
    }

    // Order matters from here on: the commands take the logger, messenger, clock and session, and
    // the server takes the commands and the app mode. Destruction runs the other way, so the
    // server goes before the commands it was given.
    std::chrono::seconds delay{0};
    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeAlarmClock clock;
    SessionEvents session;
    RecordingCommands commands{logger, messenger, CommandService::Options{&clock, &session}};
    AppModeService appMode{logger};
    TcpServerService server{logger, commands, appMode};
};

} // namespace

TEST_P(CommandServiceDelay, FollowsTheRules) {
    const RuleCase& c = GetParam();
    delay = std::chrono::seconds(c.delay);
    // The source reads the member on each call, which is how a setDelay step in the middle of a
    // case takes effect.
    commands.setDelaySource([this] { return delay; });
    for (const Step& step : c.steps)
        run(step);

    const std::optional<PendingPowerAction>& pending = commands.pendingAction();
    // Asserted, not expected, because the lines below read the expected wait whenever a real one
    // exists.
    ASSERT_EQ(pending.has_value(), c.pending.has_value());
    if (pending) {
        EXPECT_EQ(pending->action, c.pending->action);
        EXPECT_EQ(pending->requestedBy, c.pending->requestedBy);
        EXPECT_EQ(pending->replaced, c.pending->replaced);
        // The alarm and the wait must agree: a replaced wait moves the alarm to the new deadline,
        // and an ended wait clears it, or it would go off later for an action no longer pending.
        EXPECT_EQ(clock.alarmAt(), pending->deadline);
    } else {
        EXPECT_EQ(clock.alarmAt(), std::nullopt) << "an alarm left set";
    }
    EXPECT_EQ(commands.calls, c.calls);
    EXPECT_EQ(serverLog(), c.log) << serverLog().join('\n').toStdString();
}

// Three cases turn on the arithmetic. Asked again: sleep is requested at 0 s and twice more at 20
// s, yet runs at 30 s, and only the first repeat is logged. Replaced: restart comes at 20 s and
// starts a new 30 s count, so at 49 s it still waits, due at 50 s. Delay changed: a 30 s wait
// stays pending after 10 s although the setting is now 10. Each case's name becomes part of its
// test name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, CommandServiceDelay,
    testing::Values(
        RuleCase{
            "OffCarriesOutAtOnceAndLogsNothingMore", 0, {ask(PowerAction::shutdown)}, {}, {"shutdown"}, {}},
        RuleCase{"SetWaitsWithoutCarryingOut",
                 30,
                 {ask(PowerAction::shutdown), advance(29)},
                 Waiting{PowerAction::shutdown, "192.168.1.23", {}},
                 {},
                 {"[POWER] SHUTDOWN in 30 s, requested by 192.168.1.23"}},
        RuleCase{"CarriedOutWhenTheCountEnds",
                 30,
                 {ask(PowerAction::shutdown), advance(29), advance(1), advance(60)},
                 {},
                 {"shutdown"},
                 {"[POWER] SHUTDOWN in 30 s, requested by 192.168.1.23",
                  "[POWER] SHUTDOWN carried out after 30 s"}},
        RuleCase{"SameActionAskedAgainChangesNothingAndIsLoggedOnce",
                 30,
                 {ask(PowerAction::sleep), advance(20), ask(PowerAction::sleep, "192.168.1.24"),
                  ask(PowerAction::sleep, "192.168.1.25"), advance(10)},
                 {},
                 {"sleep"},
                 {"[SLEEP] SLEEP in 30 s, requested by 192.168.1.23",
                  "[SLEEP] SLEEP asked again by 192.168.1.24, still waiting",
                  "[SLEEP] SLEEP carried out after 30 s"}},
        RuleCase{
            "OtherActionReplacesTheWaitAndStartsTheCountAgain",
            30,
            {ask(PowerAction::shutdown), advance(20), ask(PowerAction::restart, "192.168.1.24"), advance(29)},
            Waiting{PowerAction::restart, "192.168.1.24", PowerAction::shutdown},
            {},
            {"[POWER] SHUTDOWN in 30 s, requested by 192.168.1.23",
             "[RESTART] RESTART in 30 s, requested by 192.168.1.24, replaces SHUTDOWN"}},
        RuleCase{"TheReplacingActionIsTheOneCarriedOut",
                 10,
                 {ask(PowerAction::sleep), ask(PowerAction::shutdown), advance(10)},
                 {},
                 {"shutdown"},
                 {"[SLEEP] SLEEP in 10 s, requested by 192.168.1.23",
                  "[POWER] SHUTDOWN in 10 s, requested by 192.168.1.23, replaces SLEEP",
                  "[POWER] SHUTDOWN carried out after 10 s"}},
        RuleCase{"CancelOnThisComputer",
                 30,
                 {ask(PowerAction::shutdown), advance(5), cancel, advance(60)},
                 {},
                 {},
                 {"[POWER] SHUTDOWN in 30 s, requested by 192.168.1.23",
                  "[POWER] SHUTDOWN cancelled on this computer"}},
        RuleCase{"NowCarriesOutOnceAtOnce",
                 60,
                 {ask(PowerAction::restart), advance(3), now, advance(60), now},
                 {},
                 {"restart"},
                 {"[RESTART] RESTART in 60 s, requested by 192.168.1.23",
                  "[RESTART] RESTART carried out now on this computer"}},
        RuleCase{
            "StoppingTheServerCancels",
            10,
            {ask(PowerAction::sleep), stopServer, advance(60)},
            {},
            {},
            {"[SLEEP] SLEEP in 10 s, requested by 192.168.1.23", "[SLEEP] SLEEP cancelled: server stopped"}},
        RuleCase{"QuittingCancels",
                 10,
                 {ask(PowerAction::shutdown), quit, advance(60)},
                 {},
                 {},
                 {"[POWER] SHUTDOWN in 10 s, requested by 192.168.1.23",
                  "[POWER] SHUTDOWN cancelled: application quit"}},
        RuleCase{"TheSessionsEndCancels",
                 10,
                 {ask(PowerAction::restart), sessionEnd, advance(60)},
                 {},
                 {},
                 {"[RESTART] RESTART in 10 s, requested by 192.168.1.23",
                  "[RESTART] RESTART cancelled: session ending"}},
        RuleCase{"EndingNothingDoesNothing",
                 30,
                 {cancel, now, stopServer, quit, sessionEnd, advance(60)},
                 {},
                 {},
                 {}},
        RuleCase{"AfterACancelTheSameActionWaitsAnew",
                 10,
                 {ask(PowerAction::sleep), advance(4), cancel, ask(PowerAction::sleep, "192.168.1.24"),
                  advance(9)},
                 Waiting{PowerAction::sleep, "192.168.1.24", {}},
                 {},
                 {"[SLEEP] SLEEP in 10 s, requested by 192.168.1.23",
                  "[SLEEP] SLEEP cancelled on this computer",
                  "[SLEEP] SLEEP in 10 s, requested by 192.168.1.24"}},
        RuleCase{"ADelayChangedWhileWaitingKeepsTheCountUnderWay",
                 30,
                 {ask(PowerAction::shutdown), setDelay(10), advance(10)},
                 Waiting{PowerAction::shutdown, "192.168.1.23", {}},
                 {},
                 {"[POWER] SHUTDOWN in 30 s, requested by 192.168.1.23"}},
        RuleCase{"SwitchedOffWhileWaitingAnotherActionIsCarriedOutAtOnce",
                 30,
                 {ask(PowerAction::shutdown), setDelay(0), ask(PowerAction::sleep), advance(60)},
                 {},
                 {"sleep"},
                 {"[POWER] SHUTDOWN in 30 s, requested by 192.168.1.23",
                  "[POWER] SHUTDOWN cancelled: replaced by SLEEP"}},
        RuleCase{"TheWebRemotesRequesterStandsAsGiven",
                 60,
                 {ask(PowerAction::sleep, "192.168.1.23 (web: Pixel 8)")},
                 Waiting{PowerAction::sleep, "192.168.1.23 (web: Pixel 8)", {}},
                 {},
                 {"[SLEEP] SLEEP in 60 s, requested by 192.168.1.23 (web: Pixel 8)"}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// Follows one wait through two streams: the server's log stream, which must carry the lines the
// commands log, and the stream of pending actions.
TEST(CommandServiceDelayStreams, TheWaitReachesTheServersLogAndThePendingStream) {
    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeAlarmClock clock;
    SessionEvents session;
    RecordingCommands commands{logger, messenger, CommandService::Options{&clock, &session}};
    commands.setDelaySource([] { return 10s; });
    AppModeService appMode{logger};
    TcpServerService server{logger, commands, appMode};
    QStringList serverLog;
    server.logStream().listen([&](const LogEntry& entry) { serverLog << entry.message(); });
    QList<std::optional<PowerAction>> pending;
    commands.pendingStream().listen([&](const std::optional<PendingPowerAction>& value) {
        // Keeps just the action, or an empty value when the wait has ended, so the list below can
        // be compared directly.
        pending << (value ? std::optional(value->action) : std::nullopt);
    });

    commands.request(PowerAction::sleep, "127.0.0.1");
    commands.request(PowerAction::restart, "127.0.0.1");
    commands.cancelPending(CommandService::CancelReason::onThisComputer);
    // Spins until both listeners have three entries, as delivery need not have happened when the
    // requests return.
    ASSERT_TRUE(halvane::test::spinUntil([&] { return serverLog.size() == 3 && pending.size() == 3; }));
    EXPECT_EQ(serverLog, QStringList({"[SLEEP] SLEEP in 10 s, requested by 127.0.0.1",
                                      "[RESTART] RESTART in 10 s, requested by 127.0.0.1, replaces SLEEP",
                                      "[RESTART] RESTART cancelled on this computer"}));
    // Three calls give three values: replacing sleep by restart publishes restart directly, with
    // no empty value between them.
    EXPECT_EQ(pending,
              (QList<std::optional<PowerAction>>{PowerAction::sleep, PowerAction::restart, std::nullopt}));
}

// Uses the real CommandService, so the end of the count must lead to a request on the host's
// channel and to the same warning line as a direct call.
TEST(CommandServiceDelayHost, AtTheEndOfTheCountTheHostIsAskedOnce) {
    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeBridgePeer host{messenger};
    const QString channel = "halvane.bridge.halvane_desktop_app.PowerCommandsApi.sleep";
    host.answer(channel, MessageValue::list({nullptr}));
    FakeAlarmClock clock;
    SessionEvents session;
    CommandService commands{logger, messenger, CommandService::Options{&clock, &session}};
    commands.setDelaySource([] { return 10s; });

    commands.request(PowerAction::sleep, "127.0.0.1");
    clock.advance(9s);
    // The condition never holds, so this just runs the event loop for 50 ms. A request sent one
    // second too early would have time to show up before the check that there is none.
    halvane::test::spinUntil([] { return false; }, 50ms);
    EXPECT_TRUE(host.requests(channel).isEmpty());
    clock.advance(1s);
    ASSERT_TRUE(halvane::test::spinUntil([&] { return !host.requests(channel).isEmpty(); }));
    EXPECT_TRUE(logger.contains("😴 Executing SLEEP", LogLevel::warning));
    // Spins once more so that a second request, if one were sent, would be counted.
    halvane::test::spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(host.requests(channel).size(), 1);
}

// Seconds are rounded up, so the count shows 0 only once the time is up: 1 ms in, 29.999 s remain
// and give 30; at 29.001 s, 0.999 s remain and give 1. The fraction is the time left over the full
// 30 s, so 15 s gives 0.5. Both stop at 0 past the deadline: at 40 s the fraction is 0 and not
// negative.
TEST(PendingPowerActionTest, CountsWholeSecondsUpAndTheFractionDown) {
    // A fixed point in time, so the results do not depend on the real clock.
    const auto start = PendingPowerAction::Clock::time_point(std::chrono::hours(5));
    const PendingPowerAction action{PowerAction::shutdown, "x", 30s, start + 30s, {}};
    EXPECT_EQ(action.secondsLeft(start), 30);
    EXPECT_EQ(action.secondsLeft(start + 1ms), 30);
    EXPECT_EQ(action.secondsLeft(start + 29001ms), 1);
    EXPECT_EQ(action.secondsLeft(start + 30s), 0);
    EXPECT_EQ(action.secondsLeft(start + 31s), 0);
    EXPECT_DOUBLE_EQ(action.fractionLeft(start), 1.0);
    EXPECT_DOUBLE_EQ(action.fractionLeft(start + 15s), 0.5);
    EXPECT_DOUBLE_EQ(action.fractionLeft(start + 40s), 0.0);
    // The bracketed tag equals the name for sleep, but the log lines above show POWER as the tag
    // for SHUTDOWN, so the two helpers are not interchangeable.
    EXPECT_EQ(powerActionLogOpening(PowerAction::sleep), "[SLEEP] SLEEP");
    EXPECT_EQ(powerActionLogName(PowerAction::shutdown), "SHUTDOWN");
}
