// The power commands end to end: the application's client over the messenger to the host's
// handler set and HostPowerCommandsApi, which runs recorder programs in place of the system's.
#include "app/generated/macos_native_api.g.h"
#include "app/services/command/CommandService.h"
#include "host/AppDelegate.h"
#include "host/HostPowerCommandsApi.h"
#include "host/bridge/PowerCommandsApiSetup.h"
#include "tests/host/support/RecorderPrograms.h"
#include "tests/support/Async.h"
#include "tests/support/BridgePrinters.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::RecorderPrograms;
using host::AppDelegate;
using host::ProgramCall;
using host::SystemPrograms;

namespace {

// One OS form, with every program replaced by a recorder that answers `answer`.
struct Form {
    // Also becomes the suffix of the test names, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // A function and not a finished table, because the recorders belong to one test and do not
    // exist yet when the static list of forms is built.
    std::function<SystemPrograms(RecorderPrograms&, const RecorderPrograms::Answer&)> programs;
    QString shutdownCall;
    QString restartCall;
    QString sleepCall;
    // The bare program name, used to ask the recorders whether that program has finished.
    QString sleepProgram;
};

// GoogleTest finds this by argument lookup and prints the form's name in place of the raw bytes of
// the struct.
void PrintTo(const Form& c, std::ostream* out) {
    *out << c.name;
}

// Each expected line is the program's name followed by its arguments, each in square brackets. On
// macOS shutdown and restart share one program and differ only in the script text; on Linux one
// program serves all three actions and the argument tells them apart.
const Form forms[] = {
    {"macOS",
     [](RecorderPrograms& recorders, const RecorderPrograms::Answer& answer) {
         return SystemPrograms::macOSForm(recorders.add("osascript", answer), recorders.add("pmset", answer));
     },
     "osascript [-e] [tell application \"System Events\" to shut down]",
     "osascript [-e] [tell application \"System Events\" to restart]", "pmset [sleepnow]", "pmset"},
    {"Linux",
     [](RecorderPrograms& recorders, const RecorderPrograms::Answer& answer) {
         return SystemPrograms::linuxForm(recorders.add("systemctl", answer));
     },
     "systemctl [poweroff]", "systemctl [reboot]", "systemctl [suspend]", "systemctl"},
};

// The three actions: the client's call, the program it runs and the recorder's line for it.
struct Action {
    QString name; // as the host's log names it
    // Pointers to members let one loop run the same steps for every action:
    // `(client.*action.call)()` sends the command, `table.*action.program` reaches its entry in
    // the table, and `GetParam().*action.recorded` gives the expected line.
    QCoro::Task<void> (PowerCommandsApi::*call)();
    ProgramCall SystemPrograms::*program;
    QString Form::*recorded;
};

const Action actions[] = {
    {"Shutdown", &PowerCommandsApi::shutdown, &SystemPrograms::shutdown, &Form::shutdownCall},
    {"Restart", &PowerCommandsApi::restart, &SystemPrograms::restart, &Form::restartCall},
    {"Sleep", &PowerCommandsApi::sleep, &SystemPrograms::sleep, &Form::sleepCall},
};

class PowerCommands : public testing::TestWithParam<Form> {
protected:
    // The flag is static and outlives a test, so it is cleared before and after each one;
    // otherwise a granted quit would leak into the next test.
    PowerCommands() { AppDelegate::allowTermination = false; }
    ~PowerCommands() override {
        // The handlers are removed in the destructor body, while the implementation they point to
        // still exists. The members are destroyed only afterwards.
        host::PowerCommandsApiSetup::setUp(messenger, nullptr);
        AppDelegate::allowTermination = false;
    }

    // The host side with recorders that answer `answer`.
    void installHost(const RecorderPrograms::Answer& answer = {}) {
        installHost(GetParam().programs(recorders, answer));
    }
    void installHost(const SystemPrograms& table) {
        // Kept in the fixture so that a test can look up the program paths the host was given, as
        // the check of the log lines does.
        programs = table;
        impl = std::make_unique<host::HostPowerCommandsApi>(runner, programs);
        host::PowerCommandsApiSetup::setUp(messenger, impl.get());
    }

    // Returns the error the call threw. A call that succeeds marks the test as failed and yields a
    // placeholder error.
    static BridgeError failureOf(QCoro::Task<void> call) {
        try {
            await(std::move(call));
        } catch (const BridgeError& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return BridgeError("none");
    }

    RecorderPrograms recorders;
    SystemPrograms programs;
    QtProcessRunner runner;
    BinaryMessenger messenger;
    std::unique_ptr<host::HostPowerCommandsApi> impl;
    PowerCommandsApi client{messenger};
};

} // namespace

TEST_P(PowerCommands, ShutdownAndRestartRunTheirProgramAndGrantTheNextQuit) {
    installHost();
    await(client.shutdown());
    // Checked before the restart, which would grant the quit as well and hide a shutdown that did
    // not.
    EXPECT_TRUE(AppDelegate::allowTermination);
    await(client.restart());
    EXPECT_EQ(recorders.calls(), QStringList({GetParam().shutdownCall, GetParam().restartCall}));
}

TEST_P(PowerCommands, FailedScriptIsAScriptErrorWithItsTextAndStillGrantsTheQuit) {
    installHost(
        {.exitCode = 1, .standardError = "execution error: Not authorized to send Apple events (-1743)\n"});
    for (auto call : {&PowerCommandsApi::shutdown, &PowerCommandsApi::restart}) {
        // Cleared on each pass, so the check below proves the grant of this very call and not that
        // of the one before.
        AppDelegate::allowTermination = false;
        EXPECT_EQ(
            failureOf((client.*call)()),
            BridgeError("SCRIPT_ERROR", "execution error: Not authorized to send Apple events (-1743)"));
        // The quit is granted even though the script failed. The recorder's text ends in a line
        // break that the error message above no longer has.
        EXPECT_TRUE(AppDelegate::allowTermination);
    }
    EXPECT_EQ(recorders.calls(), QStringList({GetParam().shutdownCall, GetParam().restartCall}));
}

TEST_P(PowerCommands, SilentFailureReportsItsExitStatus) {
    // With nothing on standard error there is no text to report, so the message is made from the
    // exit code: 3 gives "exit status 3".
    installHost({.exitCode = 3, .standardError = {}});
    EXPECT_EQ(failureOf(client.shutdown()), BridgeError("SCRIPT_ERROR", "exit status 3"));
}

TEST_P(PowerCommands, ProgramThatCannotStartIsAScriptError) {
    SystemPrograms programs = GetParam().programs(recorders, {});
    // Only the shutdown entry is replaced, by the path of a program that does not exist. The rest
    // of the table still points to working recorders.
    programs.shutdown.program = recorders.missing("nowhere");
    impl = std::make_unique<host::HostPowerCommandsApi>(runner, programs);
    host::PowerCommandsApiSetup::setUp(messenger, impl.get());
    const BridgeError error = failureOf(client.shutdown());
    EXPECT_EQ(error.code(), "SCRIPT_ERROR");
    // The runner's own reason for the failed start.
    const ProcessResult notStarted = await(runner.run(recorders.missing("nowhere"), {}));
    // The same missing path is run directly to get the expected text, so the test does not depend
    // on the wording of the message. Both checks guard the comparison: without them two empty
    // strings could match.
    ASSERT_FALSE(notStarted.started);
    ASSERT_FALSE(notStarted.errorString.isEmpty());
    EXPECT_EQ(error.message(), notStarted.errorString);
    EXPECT_TRUE(AppDelegate::allowTermination);
}

TEST_P(PowerCommands, RunningActionStartsNoSecondCopy) {
    // The recorder runs for one second, long enough for the later calls to arrive while the first
    // shutdown is under way. The three calls must leave two lines: the second shutdown adds none,
    // and the restart is not held up by the shutdown.
    installHost({.exitCode = 0, .standardError = {}, .seconds = 1});
    QCoro::Task<void> first = client.shutdown();
    QCoro::Task<void> second = client.shutdown();
    QCoro::Task<void> third = client.restart();
    // The repeated call is awaited before the first one, so it has to complete without an error
    // although it started nothing.
    await(std::move(second));
    await(std::move(first));
    await(std::move(third));
    // The two programs run at the same time, so either may write its line first.
    QStringList calls = recorders.calls();
    calls.sort();
    QStringList expected{GetParam().shutdownCall, GetParam().restartCall};
    expected.sort();
    EXPECT_EQ(calls, expected);
    // Once it has ended, the action may run again.
    await(client.shutdown());
    // One line from the first shutdown and one from this call; the repeated call in between left
    // none.
    EXPECT_EQ(recorders.calls().count(GetParam().shutdownCall), 2);
}

TEST_P(PowerCommands, ActionWhoseProgramStillRunsStartsNoSecondCopyAndSaysSoUntilItEnds) {
    installHost();
    // Keeps the recorders running until `release()`, so the repeats below meet a running program
    // whatever the speed of the machine.
    recorders.hold();
    std::vector<QCoro::Task<void>> firstCalls;
    // The host's log lines go to standard output, so they are captured to be counted.
    testing::internal::CaptureStdout();
    for (const Action& action : actions) {
        firstCalls.push_back((client.*action.call)());
        // The program's line proves that it has started. Without this wait the repeats could
        // arrive before the program is running.
        EXPECT_TRUE(halvane::test::spinUntil([&] {
            return recorders.calls().contains(GetParam().*action.recorded);
        })) << action.name.toStdString();
        // Each answers at once, as the action is under way.
        for (int repeat = 0; repeat < 3; ++repeat)
            await((client.*action.call)());
    }
    const QStringList printed =
        QString::fromStdString(testing::internal::GetCapturedStdout()).split(u'\n', Qt::SkipEmptyParts);

    // One line for each action, in the order of the loop: none of the repeats started a program.
    EXPECT_EQ(recorders.calls(),
              QStringList({GetParam().shutdownCall, GetParam().restartCall, GetParam().sleepCall}));
    for (const Action& action : actions)
        EXPECT_EQ(printed.count(QStringLiteral("⏳ %1 is already running (%2), not started again")
                                    .arg(action.name, (programs.*action.program).program)),
                  3)
            << printed.join(u'\n').toStdString();
    // Three actions with three repeats each give 9 lines, so the first calls printed nothing.
    EXPECT_EQ(printed.size(), 9);

    // Once its program has ended, each action runs again.
    recorders.release();
    // Shutdown and restart complete only once their program has ended, so these tasks can be
    // awaited only after the release.
    for (QCoro::Task<void>& call : firstCalls)
        await(std::move(call));
    testing::internal::CaptureStdout();
    // The command is sent again until a second line appears. Sleep does not wait for its program,
    // so the host may still count it as running just after the release and answer without a start.
    // Several sends may get through, hence "at least 2". The capture keeps the repeated log lines
    // out of the test's output.
    for (const Action& action : actions)
        EXPECT_TRUE(halvane::test::spinUntil([&] {
            await((client.*action.call)());
            return recorders.calls().count(GetParam().*action.recorded) >= 2;
        })) << action.name.toStdString();
    testing::internal::GetCapturedStdout();
}

// Each action is tried twice. If a failed start left the action marked as running, the second
// attempt would complete quietly and print the "already running" line; both must throw and nothing
// may be printed.
TEST_P(PowerCommands, ProgramThatCannotStartLeavesTheActionFreeForTheNextCommand) {
    SystemPrograms table = GetParam().programs(recorders, {});
    for (const Action& action : actions)
        (table.*action.program).program = recorders.missing("nowhere");
    installHost(table);
    testing::internal::CaptureStdout();
    for (const Action& action : actions)
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_THROW(await((client.*action.call)()), BridgeError) << action.name.toStdString();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_P(PowerCommands, SleepSucceedsOnceStartedWithoutWaitingAndLeavesTheQuitRulesAlone) {
    // The recorder takes two seconds and ends with code 1. Sleep must still succeed, since only
    // the start counts and the exit code comes too late to matter.
    installHost({.exitCode = 1, .standardError = {}, .seconds = 2});
    await(client.sleep());
    // Still running when the call has returned, which shows that the call did not wait.
    EXPECT_FALSE(recorders.finished(GetParam().sleepProgram));
    EXPECT_FALSE(AppDelegate::allowTermination);
    // The call may return before the program has written its line, so the line is waited for.
    EXPECT_TRUE(
        halvane::test::spinUntil([&] { return recorders.calls() == QStringList{GetParam().sleepCall}; }));
}

TEST_P(PowerCommands, SleepThatCannotStartIsTheSystemError) {
    SystemPrograms programs = GetParam().programs(recorders, {});
    programs.sleep.program = recorders.missing("nowhere");
    impl = std::make_unique<host::HostPowerCommandsApi>(runner, programs);
    host::PowerCommandsApiSetup::setUp(messenger, impl.get());

    const BridgeError error = failureOf(client.sleep());
    // Unlike shutdown and restart, a failed start here is passed on as a system error: the path
    // and the system's text become the code, and the type name becomes the message.
    EXPECT_EQ(error.code(), recorders.missing("nowhere") + ": No such file or directory");
    EXPECT_EQ(error.message(), "std::system_error");
    ASSERT_TRUE(error.details().asString());
    EXPECT_TRUE(error.details().asString()->startsWith("Stacktrace: ["));
    // Sleep does not end the session, so neither its success nor its failure grants a quit.
    EXPECT_FALSE(AppDelegate::allowTermination);
}

TEST_P(PowerCommands, CommandServiceCarriesOutThePowerActionsThroughTheHost) {
    halvane::test::RecordingLogger logger;
    // The service is made before the host's handlers are registered; they have to be there only
    // when a command is sent.
    CommandService service(logger, messenger);
    installHost();
    EXPECT_TRUE(await(service.executeShutdown()));
    EXPECT_TRUE(await(service.executeSleep()));
    // Sleep returns once its program has started, so its line can arrive after the call.
    EXPECT_TRUE(halvane::test::spinUntil([&] { return recorders.calls().size() == 2; }));
    EXPECT_EQ(recorders.calls(), QStringList({GetParam().shutdownCall, GetParam().sleepCall}));

    installHost({.exitCode = 1, .standardError = "Failed to reboot system via logind: Access denied"});
    // The service turns the host's error into false and logs it. The exception does not reach the
    // caller.
    EXPECT_FALSE(await(service.executeRestart()));
    EXPECT_EQ(
        logger.messages().last(),
        "❌ Error executing restart: BridgeError(SCRIPT_ERROR, Failed to reboot system via logind: Access "
        "denied, null)");
}

INSTANTIATE_TEST_SUITE_P(Host, PowerCommands, testing::ValuesIn(forms),
                         [](const auto& info) { return std::string(info.param.name); });
