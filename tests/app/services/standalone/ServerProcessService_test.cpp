/*
 * Drives ServerProcessService through checking, starting, stopping and log following, with real
 * timers and processes but fake system programs. Whether a daemon runs has two independent halves
 * here: the marker file decides what pgrep prints, and FakeDaemonListener decides whether the
 * configured port answers. The fixture collects the status and log signals in lists, which the
 * tests compare after letting the event loop run. Files that a start should find, such as the log
 * or the daemon script, have to be in place before that start, and disposing a service also
 * removes the marker.
 */
#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/ServerProcessService.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "platform/ProcessRunner.h"
#include "tests/support/Async.h"
#include "tests/support/FakeDaemonListener.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"
#include "tests/support/ServiceManagerForms.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace std::chrono_literals;
using halvane::test::await;
using halvane::test::FakeDaemonListener;
using halvane::test::FakeSystemPrograms;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

// What the fake `pgrep` answers: a process id while the file "running" exists.
const QByteArray pgrepFromMarker = R"(if [ -f "$fakes/running" ]; then echo 4242; fi
)";

// The daemon's process is the fake `pgrep`'s marker file; the daemon's answers on its port come
// from a listener of the test, which the daemon's configuration names.
class ServerProcessServiceTest : public testing::Test {
protected:
    // The configuration names the listener's port, so a check that finds the marker goes on to ask
    // the listener. The members used here are already built, because member initialisation
    // precedes the constructor's body.
    ServerProcessServiceTest() {
        fakes.setHook("pgrep", pgrepFromMarker);
        QDir().mkpath(root.filePath("home/.halvane"));
        QDir().mkpath(root.filePath("server dir"));
        writeConfig(daemon.port());
    }

    // Nothing may stay pending: ticks start status checks that nobody waits for.
    ~ServerProcessServiceTest() override { dispose(); }

    // Ends the service while the logger, runner and service manager it was given still exist. The
    // marker goes first, so a test that builds another service afterwards must set the daemon
    // running again. With no service it returns at once, which lets the destructor call it after a
    // test already has.
    void dispose() {
        if (!_service)
            return;
        setDaemonRunning(false);
        await(_service->dispose());
        _service.reset();
    }

    // Every path lies under the temporary root and the programs are the fakes, so a test touches
    // neither the user's home nor the real launchctl or systemctl.
    ServerProcessService::Options options() const {
        ServerProcessService::Options options;
        options.serverPath = root.filePath("server dir/Halvane Server");
        options.logFilePath = root.filePath("home/.halvane/Halvane Server.log");
        options.daemonConfigPath = root.filePath("home/.halvane/server_config.json");
        options.programs.pgrep = fakes.path("pgrep");
        options.programs.launchctl = fakes.path("launchctl");
        options.programs.systemctl = fakes.path("systemctl");
        // The waits in the tests are measured against this interval: 100 ms spans two ticks, 150
        // ms three and 200 ms five. A longer interval would let the tests that expect nothing to
        // happen pass without a single tick.
        options.monitorInterval = 40ms;
        options.answerLimit = 300ms;
        options.answerPollInterval = 20ms;
        return options;
    }

    // A service with the macOS service manager over a system root of our own.
    ServerProcessService& service() {
        // Built on first use, so a test can write the log, the configuration or the daemon script
        // beforehand. No definition file is created under this system root, so starts made this
        // way launch the daemon directly instead of going through launchctl.
        if (!_service) {
            _serviceManager = std::make_unique<LaunchdServiceManager>(root.filePath("system"), programs());
            make();
        }
        return *_service;
    }

    SystemPrograms programs() const { return fakes.programs(); }

    // The service keeps to the manager that _serviceManager holds at this moment. Whoever replaces
    // that manager must call dispose() before doing so; the call here comes too late for that.
    void make() {
        dispose();
        _service = std::make_unique<ServerProcessService>(logger, runner, *_serviceManager, options());
        // The lists belong to the fixture and outlive a service, so entries of an earlier service
        // stay in them until a test clears them. The connections end when the service is
        // destroyed.
        QObject::connect(_service.get(), &ServerProcessService::statusStream,
                         [this](ServerStatus status) { statuses.append(status); });
        QObject::connect(_service.get(), &ServerProcessService::logStream,
                         [this](const LogEntry& entry) { entries.append(entry); });
    }

    // Only the file's existence counts, so its content stays empty. The listener is not affected:
    // it goes on answering after the marker is gone unless a test silences it.
    void setDaemonRunning(bool running) {
        if (running)
            writeFile("running", "");
        else
            QFile::remove(fakes.dir() + "/running");
    }

    void writeFile(const QString& name, const QByteArray& content) {
        QFile file(fakes.dir() + "/" + name);
        // ASSERT in a helper returns from the helper alone; the calling test records the failure
        // and goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    void writeConfig(int port) {
        QFile file(options().daemonConfigPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral(R"({"port":%1})").arg(port).toUtf8());
    }

    // Opens the file by name on each call and creates it when absent. After a rename or removal
    // the bytes therefore go into a new file under the old name, which the rotation tests depend
    // on. Leaving the function closes the file and flushes the bytes.
    void appendLog(const QByteArray& bytes) {
        QFile file(options().logFilePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }

    // Lets queued signals arrive.
    void settle() { QTest::qWait(20); }

    // Drops the time stamps, which differ from run to run, so that whole lists can be compared.
    QStringList messages() const {
        QStringList out;
        for (const LogEntry& entry : entries)
            out << entry.message();
        return out;
    }

    // Waits for at least this many entries, counting those of the service itself. After a start
    // that finds the daemon running, one log line therefore means a count of 2.
    bool waitForMessages(qsizetype count) {
        return spinUntil([&] { return entries.size() >= count; });
    }

    // Members are destroyed in reverse order, so the service goes before the manager, runner and
    // logger it was built with. Keep _service below them.
    QTemporaryDir root;
    FakeSystemPrograms fakes;
    FakeDaemonListener daemon;
    RecordingLogger logger;
    QtProcessRunner runner;
    std::unique_ptr<ServiceManager> _serviceManager;
    std::unique_ptr<ServerProcessService> _service;
    QList<ServerStatus> statuses;
    QList<LogEntry> entries;
};

// --- paths ----------------------------------------------------------------------------------------

TEST(ServerProcessServicePaths, DaemonInsideTheBundleOrBesideTheExecutable) {
    // With a bundle, Contents/MacOS is replaced by Contents/Resources/server. The second case has
    // that pair twice and only the last one changes, since the outer one is merely part of the
    // path to the bundle. Without the pair, the daemon's name replaces the executable's in the
    // same directory.
    EXPECT_EQ(ServerProcessService::serverPathFor("/A/Halvane Desktop.app/Contents/MacOS/Halvane Desktop"),
              "/A/Halvane Desktop.app/Contents/Resources/server/Halvane Server");
    EXPECT_EQ(ServerProcessService::serverPathFor("/x/Contents/MacOS/y/Contents/MacOS/app"),
              "/x/Contents/MacOS/y/Contents/Resources/server/Halvane Server");
    EXPECT_EQ(ServerProcessService::serverPathFor("/opt/halvane/bin/halvane"),
              "/opt/halvane/bin/Halvane Server");
}

TEST(ServerProcessServicePaths, LogUnderHomeOrBesideTheDaemon) {
    // An empty home means there is no directory for the log, so it falls back to the daemon's own.
    // Options built with an empty home leave the configuration path empty as well.
    EXPECT_EQ(ServerProcessService::logFilePathFor("/b/Halvane Server", "/home/u"),
              "/home/u/.halvane/Halvane Server.log");
    EXPECT_EQ(ServerProcessService::logFilePathFor("/b/server/Halvane Server", ""),
              "/b/server/Halvane Server.log");
    const auto options = ServerProcessService::Options::forExecutable("/A.app/Contents/MacOS/x", "");
    EXPECT_TRUE(options.daemonConfigPath.isEmpty());
    EXPECT_EQ(options.logFilePath, "/A.app/Contents/Resources/server/Halvane Server.log");
}

// --- the process check ----------------------------------------------------------------------------

TEST_F(ServerProcessServiceTest, ProcessCheckLooksOnlyAtTrimmedOutput) {
    struct Case {
        QByteArray output;
        int exitCode;
        bool running;
    };
    // The exit code is varied against the output to show that it plays no part: " \n\t\n" with
    // code 0 trims to nothing and means not running, while "17\n" with code 1 still means running.
    // The listener answers throughout, so the output alone decides.
    const Case cases[] = {{"", 1, false}, {"4242\n", 0, true}, {" \n\t\n", 0, false}, {"17\n", 1, true}};
    // Takes the marker script out, so that the output set for each case is what pgrep prints.
    fakes.setHook("pgrep", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        fakes.setStdout("pgrep", c.output);
        fakes.setExitCode("pgrep", c.exitCode);
        EXPECT_EQ(await(service().checkServerStatus()), c.running);
    }
    // The -x option makes pgrep match the whole process name, so a process whose name merely
    // contains these words is not counted.
    for (const QStringList& call : fakes.calls("pgrep"))
        EXPECT_EQ(call, QStringList({"-x", "Halvane Server"}));
}

TEST_F(ServerProcessServiceTest, ProcessCheckThatCannotRunAnswersNotRunning) {
    // Without the program the run itself fails, which differs from a pgrep that runs and finds
    // nothing. The answer is the same false, but this case leaves a warning in the log.
    QFile::remove(fakes.path("pgrep"));
    EXPECT_FALSE(await(service().checkServerStatus()));
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_TRUE(logger.entries[0].message.startsWith("⚠️ Error checking process: "));
    EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
    EXPECT_EQ(logger.entries[0].tag, "ServerProcessService");
}

TEST_F(ServerProcessServiceTest, StatusCheckMovesOnlyBetweenStoppedAndRunning) {
    setDaemonRunning(true);
    EXPECT_TRUE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::running);
    EXPECT_TRUE(logger.contains("🔍 Server process detected as running", LogLevel::info));

    setDaemonRunning(false);
    EXPECT_FALSE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    // Signals arrive through the event loop, so the lists are read only after it has run for a
    // moment.
    settle();
    EXPECT_EQ(messages(), QStringList({"Server detected as running", "Server is not running"}));
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::running, ServerStatus::stopped}));

    // An error stays an error until the next start or stop, whatever the check finds.
    await(service().startServer()); // no daemon file: error
    ASSERT_EQ(service().status(), ServerStatus::error);
    setDaemonRunning(true);
    EXPECT_TRUE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::error);
}

TEST_F(ServerProcessServiceTest, InitChecksAndSaysSo) {
    setDaemonRunning(true);
    await(service().init());
    EXPECT_EQ(service().status(), ServerStatus::running);
    EXPECT_EQ(logger.entries.last().message, "✅ ServerProcessService initialized");
    EXPECT_EQ(logger.entries.last().level, LogLevel::success);
}

// A check that began before a stop must not bring back what the stop settled.
TEST_F(ServerProcessServiceTest, CheckOverlappingAStopLeavesTheStopsStatus) {
    // The first pgrep remembers that the daemon ran, then waits for the test's word.
    fakes.setHook("pgrep", R"(was=; [ -f "$fakes/running" ] && was=1
if [ -f "$fakes/hold" ]; then rm "$fakes/hold"; while [ ! -f "$fakes/release" ]; do sleep 0.01; done; fi
[ -n "$was" ] && echo 4242
)");
    setDaemonRunning(true);
    writeFile("hold", "");
    bool checked = false;
    // The callback writes to a local variable, so the test has to wait for it before returning;
    // the spinUntil on checked further down does that.
    service().checkServerStatus().then([&](bool) { checked = true; });
    // The script removes "hold" after it has looked at the marker. Once the file is gone, the
    // first check is bound to report 4242, and the marker can be removed without changing that
    // answer.
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(fakes.dir() + "/hold"); }));

    setDaemonRunning(false);
    // The stop's own pgrep finds no "hold" file, so it runs straight through and prints nothing
    // while the first one is still waiting.
    await(service().stopServer());
    EXPECT_EQ(service().status(), ServerStatus::stopped);

    // Now the first pgrep prints its outdated process id, and the listener still answers too. Both
    // signs say running, so only the order of events can keep the status at stopped.
    writeFile("release", "");
    ASSERT_TRUE(spinUntil([&] { return checked; }));
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    settle();
    EXPECT_FALSE(messages().contains("Server detected as running"));
}

// --- start ----------------------------------------------------------------------------------------

TEST_F(ServerProcessServiceTest, StartFindsADaemonAlreadyRunning) {
    setDaemonRunning(true);
    await(service().startServer());
    EXPECT_EQ(service().status(), ServerStatus::running);
    EXPECT_TRUE(logger.contains("🔍 Server already running externally", LogLevel::info));
    EXPECT_TRUE(logger.contains("📄 Looking for log file at: " + options().logFilePath, LogLevel::info));
    settle();
    EXPECT_EQ(messages(), QStringList({"Server already running externally"}));

    // A second start does not even look.
    fakes.clearCalls("pgrep");
    await(service().startServer());
    settle();
    EXPECT_TRUE(fakes.calls("pgrep").isEmpty());
    EXPECT_EQ(messages().last(), "Server is already running");
}

TEST_F(ServerProcessServiceTest, StartWithoutDaemonExecutableIsAnError) {
    // The port in the log message comes from setPort, while the configuration file goes on naming
    // the listener's port.
    service().setPort(9123);
    await(service().startServer());
    EXPECT_EQ(service().status(), ServerStatus::error);
    settle();
    const QString path = options().serverPath;
    EXPECT_EQ(messages(), QStringList({"Starting server...", "Server not found at: " + path}));
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::starting, ServerStatus::error}));
    EXPECT_TRUE(logger.contains("🚀 Starting server on port 9123...", LogLevel::info));
    EXPECT_TRUE(logger.contains("❌ Server not found at " + path, LogLevel::error));
    // No definition is installed, so the start must end at the missing executable without trying
    // launchctl.
    EXPECT_TRUE(fakes.calls("launchctl").isEmpty());
}

// The direct child: detached, in the daemon's directory, with our HOME.
TEST_F(ServerProcessServiceTest, DirectStartLaunchesTheDaemonDetachedInItsDirectory) {
    const QString daemon = options().serverPath;
    const QString report = root.filePath("child.txt");
    QFile script(daemon);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its process id, directory, HOME and argument count. It writes to a .part
    // file and renames it, so the test never reads a half-written report. The braces group
    // commands in the same shell, so $$ is the id of the process the service launched, and arg()
    // fills every %1 with the same path.
    script.write(
        QStringLiteral(
            "#!/bin/sh\n{ echo $$; pwd; echo \"$HOME\"; echo \"$#\"; } > '%1.part'\nmv '%1.part' '%1'\n")
            .arg(report)
            .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Port 9321 appears in the message only. The answer that makes the start succeed comes from
    // the listener, whose port the configuration file names.
    service().setPort(9321);
    await(service().startServer());
    EXPECT_EQ(service().status(), ServerStatus::running);
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(report); }));
    QFile reported(report);
    ASSERT_TRUE(reported.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(reported.readAll()).split('\n');
    // The report's four lines end in a line break, so split() gives a fifth, empty element. At
    // least four are needed for the index accesses below.
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(
        logger.contains(QStringLiteral("✅ Server started (PID: %1)").arg(lines[0]), LogLevel::success));
    // The temporary directory may be reached through a symbolic link, and pwd in the child then
    // prints the resolved path, so the expected path is resolved as well.
    EXPECT_EQ(lines[1], QFileInfo(root.filePath("server dir")).canonicalFilePath());
    EXPECT_EQ(lines[2], qEnvironmentVariable("HOME"));
    EXPECT_EQ(lines[3], "0");
    // The monitor's checks may have found the script ended by now and said so after these.
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(messages().mid(0, 2), QStringList({"Starting server...", "Server started on port 9321"}));
    EXPECT_TRUE(logger.contains("📄 Started monitoring log file", LogLevel::info));
}

TEST_F(ServerProcessServiceTest, DirectStartThatCannotLaunchIsAnError) {
    QFile file(options().serverPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program");
    file.close();
    // The file exists but has no execute permission. The start therefore gets past the check for a
    // missing executable and fails at the launch, with a different message.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    await(service().startServer());
    EXPECT_EQ(service().status(), ServerStatus::error);
    settle();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].startsWith("Error starting server: "));
    ASSERT_FALSE(logger.entries.isEmpty());
    EXPECT_EQ(logger.entries.last().level, LogLevel::error);
    EXPECT_TRUE(logger.entries.last().message.startsWith("❌ Error starting server: "));
}

// --- start through the service manager, both forms --------------------------------------------------

class ServerProcessServiceManagerTest
    : public ServerProcessServiceTest,
      public testing::WithParamInterface<halvane::test::ServiceManagerForm> {
protected:
    // Each call retires the previous service and builds a new one, so a reference from an earlier
    // call must not be used afterwards. The marker is removed along the way, while recorded
    // entries stay. An empty definition file is enough, since its presence is what makes the
    // service count as installed.
    ServerProcessService& managedService() {
        dispose(); // before its service manager goes
        _serviceManager = GetParam().make(root.filePath("system"), programs());
        const QString definition = _serviceManager->definitionPath();
        QDir().mkpath(QFileInfo(definition).path());
        QFile file(definition);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        make();
        return *_service;
    }
};

TEST_P(ServerProcessServiceManagerTest, StartsThroughTheServiceManagerWhenInstalled) {
    ServerProcessService& service = managedService();
    // Running the fake service manager creates the marker, as if it had brought the daemon up.
    // Before that pgrep finds nothing, so the start cannot take the shortcut of a daemon already
    // running.
    fakes.setHook(GetParam().program, R"(touch "$fakes/running"
)");
    await(service.startServer(RequestedBy::person));
    EXPECT_EQ(service.status(), ServerStatus::running);
    // Comparing the whole list also proves that the program was called exactly once.
    EXPECT_EQ(fakes.calls(GetParam().program), QList<QStringList>({GetParam().startArguments}));
    const QString manager = GetParam().program == "launchctl" ? "launchd" : "systemd";
    EXPECT_TRUE(logger.contains("✅ Server started via " + manager, LogLevel::success));
    EXPECT_TRUE(logger.contains("📄 Started monitoring log file", LogLevel::info));
    settle();
    EXPECT_EQ(messages(), QStringList({"Starting server...", "Server started via " + manager}));
}

// Only the person's start may let the service manager ask for a password.
TEST_P(ServerProcessServiceManagerTest, StartOfTheApplicationsOwnAsksNobody) {
    ServerProcessService& service = managedService();
    fakes.setHook(GetParam().program, R"(touch "$fakes/running"
)");
    await(service.startServer(RequestedBy::application));
    EXPECT_EQ(service.status(), ServerStatus::running);
    // With systemctl the extra option has to stand before the subcommand, hence prepend. With
    // launchctl the call is the same whoever asked for the start.
    QStringList arguments = GetParam().startArguments;
    if (GetParam().program == "systemctl")
        arguments.prepend("--no-ask-password");
    EXPECT_EQ(fakes.calls(GetParam().program), QList<QStringList>({arguments}));
}

TEST_P(ServerProcessServiceManagerTest, DaemonThatDoesNotComeUpIsAnErrorWithoutFollowing) {
    ServerProcessService& service = managedService();
    // The fake service manager exits without an error here but creates no marker, so its success
    // alone must not count as a running daemon.
    daemon.setAnswering(false);
    await(service.startServer());
    EXPECT_EQ(service.status(), ServerStatus::error);
    const QString manager = GetParam().program == "launchctl" ? "launchd" : "systemd";
    settle();
    EXPECT_EQ(messages(), QStringList({"Starting server...", "Failed to start server via " + manager}));
    EXPECT_FALSE(logger.contains("📄 Started monitoring log file", LogLevel::info));

    // The daemon coming up later changes nothing: nobody looks until the next start or stop.
    setDaemonRunning(true);
    daemon.setAnswering(true);
    // Long enough for three monitoring intervals, so a check that still ran would have seen the
    // daemon by now.
    QTest::qWait(150);
    EXPECT_EQ(service.status(), ServerStatus::error);
}

TEST_P(ServerProcessServiceManagerTest, RefusedStartSaysWhyAndWhatToDoInOneEntry) {
    // The service name in the quoted reason is the same for both forms because the fake prints the
    // same text in both; only the manager's name and the command differ.
    const QString manager = GetParam().program == "launchctl" ? "launchd" : "systemd";
    const QString command = "sudo " + GetParam().program + " " + GetParam().startArguments.join(' ');
    const QString refused = manager +
                            " refused to start the server (Failed to start com.halvane.server.service: "
                            "Interactive authentication required.). Start it as an administrator with \"" +
                            command + "\"";
    // The person was asked and said no; a start of the application's own asked nobody.
    const std::pair<RequestedBy, QString> cases[] = {
        {RequestedBy::person, refused + "."},
        {RequestedBy::application, refused + ", or press Start to be asked for a password."},
    };
    for (const auto& [requestedBy, entry] : cases) {
        // A new service for each case, so the second start does not begin from the error the first
        // one left. The entries are cleared after this call because retiring the old service may
        // add some.
        ServerProcessService& service = managedService();
        entries.clear();
        // Two lines go to the error output, but the expected entry quotes just the first, its own
        // full stop included, between the brackets.
        fakes.setStderr(GetParam().program,
                        "Failed to start com.halvane.server.service: Interactive authentication required.\n"
                        "See system logs and 'systemctl status com.halvane.server.service' for details.\n");
        fakes.setExitCode(GetParam().program, 1);
        await(service.startServer(requestedBy));
        EXPECT_EQ(service.status(), ServerStatus::error);
        settle();
        EXPECT_EQ(messages(), QStringList({"Starting server...", entry}));
        EXPECT_FALSE(logger.contains("📄 Started monitoring log file", LogLevel::info));
    }
}

// The installation started the daemon: the manager waits for it to answer, starting nothing.
TEST_P(ServerProcessServiceManagerTest, ServiceStartedByTheInstallationIsConfirmedByItsAnswer) {
    ServerProcessService& service = managedService();
    const QString manager = GetParam().program == "launchctl" ? "launchd" : "systemd";
    // Set after managedService(), which removes the marker while retiring the previous service.
    setDaemonRunning(true);
    await(service.confirmServiceStart());
    EXPECT_EQ(service.status(), ServerStatus::running);
    // Confirming only waits for the daemon's answer. A call recorded here would mean that it had
    // been started a second time.
    EXPECT_TRUE(fakes.calls(GetParam().program).isEmpty());
    settle();
    EXPECT_EQ(messages(), QStringList({"Starting server...", "Server started via " + manager}));
    EXPECT_TRUE(logger.contains("📄 Started monitoring log file", LogLevel::info));

    // One that never answers is an error.
    ServerProcessService& silent = managedService();
    daemon.setAnswering(false);
    entries.clear();
    await(silent.confirmServiceStart());
    EXPECT_EQ(silent.status(), ServerStatus::error);
    settle();
    EXPECT_EQ(messages(), QStringList({"Starting server...", "Failed to start server via " + manager}));
}

// A crashed service comes back by itself (systemd restarts it): the window sees it go and come
// back, and the log goes on where it was.
TEST_P(ServerProcessServiceManagerTest, InstalledServiceThatVanishesIsWatchedUntilItComesBack) {
    // The definition file makes the difference to a daemon that was launched directly: after the
    // service has gone from sight the monitor goes on ticking, and so it can notice the return.
    ServerProcessService& service = managedService();
    appendLog("2026/03/30 19:50:02 first\n");
    setDaemonRunning(true);
    await(service.startServer());
    // Two entries: the start's own and "first". Waiting for both fixes the read position behind
    // the first line before the daemon disappears.
    ASSERT_TRUE(waitForMessages(2));

    setDaemonRunning(false);
    ASSERT_TRUE(spinUntil([&] { return service.status() == ServerStatus::stopped; }));
    appendLog("2026/03/30 19:50:03 second\n");
    setDaemonRunning(true);
    ASSERT_TRUE(spinUntil([&] { return service.status() == ServerStatus::running; }));
    ASSERT_TRUE(spinUntil([&] { return messages().contains("second"); }));
    QTest::qWait(150);
    // Read on while it was away: nothing twice. (A check already under way may see it back
    // before the next tick reads on.)
    QStringList seen = messages();
    // Five in total: the start, "first", the loss, the return and "second". Any more would mean
    // that a line was read again after the return.
    ASSERT_EQ(seen.size(), 5) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen.mid(0, 3),
              QStringList({"Server already running externally", "first", "Server is not running"}));
    // The last two may arrive in either order, so only this tail is sorted. Capital S sorts before
    // small s, which puts "Server detected as running" ahead of "second".
    std::sort(seen.begin() + 3, seen.end());
    EXPECT_EQ(seen.mid(3), QStringList({"Server detected as running", "second"}));
}

TEST_P(ServerProcessServiceManagerTest, ServiceManagerThatCannotRunIsAnError) {
    ServerProcessService& service = managedService();
    // The program cannot be run at all, so the entry reports an error in starting rather than a
    // refusal by the service manager.
    QFile::remove(fakes.path(GetParam().program));
    await(service.startServer());
    EXPECT_EQ(service.status(), ServerStatus::error);
    settle();
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].startsWith("Error starting server: "));
}

// Every TEST_P of this class runs once for each form, and the name function makes the form visible
// in the test's name.
INSTANTIATE_TEST_SUITE_P(Forms, ServerProcessServiceManagerTest, halvane::test::everyServiceManagerForm(),
                         halvane::test::serviceManagerFormName);

// --- stop -------------------------------------------------------------------------------------------

TEST_F(ServerProcessServiceTest, StopWithoutDaemonOnlySaysSo) {
    await(service().stopServer());
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    settle();
    EXPECT_EQ(messages(), QStringList({"Server is not running"}));
    // The status goes directly to stopped, without passing through stopping, because there is
    // nothing to stop.
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::stopped}));
}

TEST_F(ServerProcessServiceTest, StopSendsTheStopMessageAndDropsTheConnection) {
    setDaemonRunning(true);
    await(service().init());
    settle();
    // Clears what init reported, so both lists hold the stop's own changes alone.
    statuses.clear();
    entries.clear();

    await(service().stopServer());
    // Recorded once we dropped the connection.
    ASSERT_TRUE(spinUntil([&] { return daemon.messages().size() == 1; }));
    EXPECT_EQ(daemon.messages()[0], "ZELK:2.2.0:stop_server");
    // The prefix up to the second colon has 11 characters and stop_server has 11 more. The total
    // of 22 shows that no line break or zero byte follows the message.
    EXPECT_EQ(daemon.messages()[0].size(), 22);
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    settle();
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::stopping, ServerStatus::stopped}));
    EXPECT_EQ(messages(), QStringList({"Stopping server...", "Server stopped"}));
    EXPECT_TRUE(logger.contains("⏹️ Stopping server...", LogLevel::info));
    EXPECT_TRUE(logger.contains("✅ Server stopped", LogLevel::success));
}

TEST_F(ServerProcessServiceTest, StopThatReachesNobodyStillEndsStopped) {
    // Listening briefly obtains a port that was free a moment ago; after close() nobody accepts
    // there, so the attempt to connect fails.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    writeConfig(port);
    setDaemonRunning(true);
    service().setPort(port);

    // The process still counts as present, yet the stop ends in stopped. The failure to deliver
    // the message is left as a warning and does not become the error status.
    await(service().stopServer());
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    const auto warning = std::find_if(logger.entries.begin(), logger.entries.end(), [](const auto& e) {
        return e.message.startsWith("⚠️ Could not send stop command: ");
    });
    ASSERT_NE(warning, logger.entries.end());
    EXPECT_EQ(warning->level, LogLevel::warning);
}

// The daemon listens where its configuration said when it started or was found, not where the
// next start will put it.
TEST_F(ServerProcessServiceTest, StopAfterAPortChangeGoesToThePortTheDaemonListensOn) {
    FakeDaemonListener oldPort, newPort;
    // The two rounds cover the two ways the service learns of a daemon: finding it during init,
    // and starting it itself through launchctl.
    for (const bool foundRunning : {true, false}) {
        SCOPED_TRACE(foundRunning ? "found running" : "started by us");
        writeConfig(oldPort.port());
        service().setPort(oldPort.port());
        if (foundRunning) {
            setDaemonRunning(true);
            await(service().init());
        } else {
            fakes.setHook("launchctl", R"(touch "$fakes/running"
)");
            // The first round's service must go before its manager is replaced. The new one has
            // not been given a port by setPort, so in this round the old port can only come from
            // the configuration file.
            dispose();
            _serviceManager = std::make_unique<LaunchdServiceManager>(root.filePath("system"), programs());
            QDir().mkpath(QFileInfo(_serviceManager->definitionPath()).path());
            QFile(_serviceManager->definitionPath()).open(QIODevice::WriteOnly);
            make();
            await(service().startServer());
        }
        ASSERT_EQ(service().status(), ServerStatus::running);

        // Both sources of a port change while the daemon runs. A stop that looked either of them
        // up again would go to the new listener.
        writeConfig(newPort.port());
        service().setPort(newPort.port());
        await(service().stopServer());
        // The old listener keeps its messages across the rounds, so the count is 1 after the first
        // stop and 2 after the second. It also shows that disposing the already stopped service in
        // between sent nothing.
        ASSERT_TRUE(spinUntil([&] { return oldPort.messages().size() == (foundRunning ? 1 : 2); }));
        EXPECT_EQ(oldPort.messages().last(), "ZELK:2.2.0:stop_server");
        EXPECT_TRUE(newPort.messages().isEmpty());
        EXPECT_EQ(newPort.probesAnswered(), 0);
        setDaemonRunning(false);
    }
}

// --- a process of the daemon's name that does not answer ---------------------------------------------

// Another user's daemon, or a leftover that serves nobody: not our running server.
TEST_F(ServerProcessServiceTest, ProcessThatDoesNotAnswerIsNotRunningAndIsNamedOnce) {
    const QString silent =
        QStringLiteral("A process named \"Halvane Server\" runs but does not answer on port %1")
            .arg(daemon.port());
    setDaemonRunning(true);
    daemon.setAnswering(false);
    EXPECT_FALSE(await(service().checkServerStatus()));
    // The second check finds the same silent process and must not name it again, so the list below
    // holds one message.
    EXPECT_FALSE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    settle();
    EXPECT_EQ(messages(), QStringList({silent}));
    EXPECT_TRUE(logger.contains("⚠️ " + silent, LogLevel::warning));

    // Answering, it runs; falling silent again, it stops and is named again.
    daemon.setAnswering(true);
    EXPECT_TRUE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::running);
    daemon.setAnswering(false);
    EXPECT_FALSE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::stopped);
    settle();
    // Having been seen running, the process is named anew when it falls silent, and that message
    // comes before the one about the server not running.
    EXPECT_EQ(messages(),
              QStringList({silent, "Server detected as running", silent, "Server is not running"}));
}

// A daemon on its way down takes the probe's connection and closes it without a word: the check
// ends and finds nothing running.
TEST_F(ServerProcessServiceTest, ProcessThatHangsUpOnTheProbeIsNotRunning) {
    // pgrep finds the process and the connection is accepted, so neither of these alone may count
    // as an answer.
    setDaemonRunning(true);
    daemon.setHangingUp(true);
    EXPECT_FALSE(await(service().checkServerStatus()));
    EXPECT_EQ(service().status(), ServerStatus::stopped);
}

// A silent process does not count as our daemon: the start starts ours, which answers.
TEST_F(ServerProcessServiceTest, StartPastASilentProcessStartsOurOwn) {
    const QString started = root.filePath("started");
    QFile script(options().serverPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(started).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setDaemonRunning(true);
    // The listener begins to answer once the script has created its file. The process found at
    // first stays silent, and success can only come from the daemon this start launched.
    daemon.setAnswering([&] { return QFile::exists(started); });

    await(service().startServer());
    EXPECT_EQ(service().status(), ServerStatus::running);
    EXPECT_TRUE(QFile::exists(started));
    settle();
    // Nobody called setPort, so the message carries the service's initial port 8081, whereas the
    // complaint about the silent process names the port from the configuration.
    EXPECT_EQ(messages().mid(1), QStringList({"Starting server...", "Server started on port 8081"}));
    EXPECT_TRUE(messages()[0].startsWith("A process named \"Halvane Server\" runs but does not answer"));
}

// The daemon ends at once when its port is taken: the start says so instead of "running".
TEST_F(ServerProcessServiceTest, DirectStartThatNeverAnswersIsAnError) {
    QFile script(options().serverPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The launch itself succeeds, because the script exists and can be executed. The error has to
    // come from the missing answer, after waiting for it up to the limit.
    script.write("#!/bin/sh\nexit 1\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    daemon.setAnswering(false);

    await(service().startServer());
    EXPECT_EQ(service().status(), ServerStatus::error);
    settle();
    EXPECT_EQ(messages(),
              QStringList({"Starting server...",
                           QStringLiteral("Server did not answer on port %1").arg(daemon.port())}));
    EXPECT_EQ(statuses, QList<ServerStatus>({ServerStatus::starting, ServerStatus::error}));
    ASSERT_FALSE(logger.entries.isEmpty());
    // The log names the process id as well, which the entry shown to the user leaves out.
    EXPECT_TRUE(logger.entries.last().message.startsWith(
        QStringLiteral("❌ Server did not answer on port %1 (PID: ").arg(daemon.port())));
    EXPECT_FALSE(logger.contains("📄 Started monitoring log file", LogLevel::info));
}

// --- following the log -------------------------------------------------------------------------------

TEST_F(ServerProcessServiceTest, FirstTickHandsOnTheWholeFileWithoutTimeStamps) {
    QByteArray log;
    QStringList expected;
    // The seconds are padded to two digits, so i = 7 gives 19:50:07 and i = 67 gives it again.
    // Equal stamps must not make lines merge or disappear; the address number keeps the messages
    // distinct.
    for (int i = 1; i <= 100; ++i) {
        log += QStringLiteral("2026/03/30 19:50:%1 [+] Device connected: 10.0.0.%2 (app v2.2.0)\n")
                   .arg(i % 60, 2, 10, QChar('0'))
                   .arg(i)
                   .toUtf8();
        expected << QStringLiteral("[+] Device connected: 10.0.0.%1 (app v2.2.0)").arg(i);
    }
    appendLog(log);
    setDaemonRunning(true);
    // Entries carry the time at which they were read. The stamps inside the lines are simply cut
    // off, and each entry must therefore be no older than this moment.
    const auto before = LogEntry::Clock::now();
    await(service().startServer());
    // One hundred lines plus the start's own entry, which mid(1) then leaves out of the
    // comparison.
    ASSERT_TRUE(waitForMessages(101));
    EXPECT_EQ(messages().mid(1), expected);
    for (const LogEntry& entry : entries)
        EXPECT_GE(entry.timestamp(), before);
    EXPECT_TRUE(logger.contains("📝 Parsing 100 lines", LogLevel::info));
}

TEST_F(ServerProcessServiceTest, ParsingDropsStampsBlankAndStampOnlyLines) {
    // Nine lines go in. The empty one and the one of blanks are not counted, which gives the 7 in
    // the log message. The line with nothing but a stamp is counted but yields no entry, so six
    // remain. The last has no line break and still arrives.
    appendLog("2026/03/30 19:50:02 Listening on port 8081\n"
              "\n"
              "   \t\n"
              "2026-03-30 19:50:03\n"
              "2026-03-30   19:50:04   ⚠️ Accept error: too many files  \n"
              "a line of its own\r\n"
              "2026/3/30 19:50:05 short date stays\n"
              "  2026/03/30 19:50:06 📋 Loaded port 9000 from config\n"
              "19:50:07 time alone stays");
    setDaemonRunning(true);
    await(service().startServer());
    // Seven here is the six log lines plus the start's own entry. The wait after it gives a
    // surplus entry time to appear.
    ASSERT_TRUE(waitForMessages(7));
    QTest::qWait(100);
    EXPECT_EQ(messages().mid(1),
              QStringList({"Listening on port 8081", "⚠️ Accept error: too many files",
                           "a line of its own", "2026/3/30 19:50:05 short date stays",
                           "📋 Loaded port 9000 from config", "19:50:07 time alone stays"}));
    EXPECT_TRUE(logger.contains("📝 Parsing 7 lines", LogLevel::info));
}

TEST_F(ServerProcessServiceTest, LaterTicksHandOnOnlyWhatWasAppended) {
    appendLog("2026/03/30 19:50:02 first\n");
    setDaemonRunning(true);
    await(service().startServer());
    ASSERT_TRUE(waitForMessages(2));
    // A character cut in two by the daemon's write arrives whole.
    const QByteArray party = "2026/03/30 19:50:03 🎉 party\n";
    // The stamp and its space take 20 bytes, so the four-byte character begins at index 20 and the
    // cut falls at 22, in its middle. Decoding that first piece on its own would produce
    // replacement characters.
    const int cut = party.indexOf("\xF0") + 2;
    appendLog(party.left(cut));
    // Three intervals pass with the line incomplete, so a follower that handed on the fragment
    // would be caught by the comparison at the end.
    QTest::qWait(120);
    appendLog(party.mid(cut) + "2026/03/30 19:50:04 third\n");
    ASSERT_TRUE(waitForMessages(4));
    QTest::qWait(120);
    EXPECT_EQ(messages().mid(1), QStringList({"first", "🎉 party", "third"}));
}

TEST_F(ServerProcessServiceTest, AShrunkOrReplacedLogIsReadFromItsStart) {
    const QString log = options().logFilePath;
    const QByteArray power = "2026/03/30 19:50:03 [POWER] SHUTDOWN requested by 192.168.1.23\n";
    const QByteArray longer = "2026/03/30 19:50:03 " + QByteArray(800, 'n') + "\n" + power;
    struct Case {
        const char* name;
        std::function<void()> replace;
        QByteArray written; // into the file that now has the name
    };
    const QList<Case> cases = {
        // shorter than what was handed on: waiting for the old offset would show nothing
        {"truncated", [&] { QFile(log).resize(0); }, power},
        {"rotated", [&] { QFile::rename(log, log + ".1"); }, power},
        {"removed", [&] { QFile::remove(log); }, power},
        // longer: reading on from the old offset would start in the middle of the new file
        {"rotated to a longer file", [&] { QFile::rename(log, log + ".1"); }, longer},
    };
    for (const Case& c : cases) {
        entries.clear();
        QFile::remove(log + ".1");
        QFile::remove(log);
        appendLog("2026/03/30 19:50:02 " + QByteArray(500, 'o') + "\n");
        // Needed in every round, because dispose() at the end of the previous one removed the
        // marker.
        setDaemonRunning(true);
        _service.reset();
        await(service().startServer());
        ASSERT_TRUE(waitForMessages(2)) << c.name;

        c.replace();
        // Replacing and writing follow each other without the event loop running, so the next tick
        // meets the finished result and never the gap between them.
        appendLog(c.written);
        ASSERT_TRUE(spinUntil([&] { return messages().last().startsWith("[POWER]"); })) << c.name;
        QStringList expected;
        // The stamp with its space is 20 characters long, and mid(20) drops it. Splitting leaves
        // an empty piece after the last line break, which is skipped.
        for (const QByteArray& line : c.written.split('\n'))
            if (!line.isEmpty())
                expected << QString::fromUtf8(line.mid(20));
        EXPECT_EQ(messages().mid(2), expected) << c.name;
        dispose();
    }
}

TEST_F(ServerProcessServiceTest, AFollowerThatFallsBehindSaysHowManyLinesItSkipped) {
    appendLog("2026/03/30 19:50:02 first\n");
    setDaemonRunning(true);
    await(service().startServer());
    ASSERT_TRUE(waitForMessages(2));

    // Far more than one read takes, between two ticks.
    constexpr int lines = 20000;
    QByteArray flood;
    for (int i = 1; i <= lines; ++i)
        flood +=
            QStringLiteral("2026/03/30 19:50:03 [?] Unknown command \"x\" from 10.0.0.%1\n").arg(i).toUtf8();
    // Guards the test's own premise: if the read limit were raised beyond this, the flood might
    // fit into a few reads and nothing would be skipped.
    ASSERT_GT(flood.size(), 4 * ServerProcessService::maxBytesPerRead);
    // Written in one go, so the follower finds the whole flood waiting when it next reads.
    appendLog(flood);
    ASSERT_TRUE(
        spinUntil([&] { return messages().last().endsWith(QStringLiteral("10.0.0.%1").arg(lines)); }));
    QTest::qWait(100);

    const QStringList handedOn = messages().mid(2);
    ASSERT_EQ(handedOn.size(), ServerProcessService::maxLinesPerRead + 1);
    EXPECT_EQ(handedOn.first(),
              QStringLiteral("… %1 lines skipped").arg(lines - ServerProcessService::maxLinesPerRead));
    EXPECT_EQ(handedOn[1], QStringLiteral("[?] Unknown command \"x\" from 10.0.0.%1")
                               .arg(lines - ServerProcessService::maxLinesPerRead + 1));

    appendLog("2026/03/30 19:50:04 later\n");
    // The read position must now be at the end of the flood, or a new line would not follow
    // directly.
    ASSERT_TRUE(spinUntil([&] { return messages().last() == "later"; }));
}

TEST_F(ServerProcessServiceTest, ALogThatIsNoRegularFileIsRefusedWithoutHangingOrReading) {
    const QString log = options().logFilePath;
    struct Case {
        const char* name;
        std::function<bool()> make;
    };
    // Opening a fifo for reading normally blocks until a writer comes, and /dev/zero never reaches
    // an end. Either one would hang a reader that did not look at the kind of file first.
    const QList<Case> cases = {
        {"fifo",
         [&] {
             return ::mkfifo(QFile::encodeName(log).constData(), 0600) == 0;
         }},
        {"link to /dev/zero",
         [&] {
             return QFile::link("/dev/zero", log);
         }},
        {"directory",
         [&] {
             return QDir().mkpath(log);
         }},
    };
    // The daemon's configuration, read when a process of the daemon's name is found (to know
    // where to ask it), is no regular file either: the check still comes back.
    const QString config = options().daemonConfigPath;
    // mkfifo fails when the name is already taken, so the regular configuration file has to go
    // first.
    ASSERT_TRUE(QFile::remove(config));
    ASSERT_EQ(::mkfifo(QFile::encodeName(config).constData(), 0600), 0);
    setDaemonRunning(true);
    await(service().checkServerStatus());
    dispose();
    // The fifo is removed before writing, since opening it for writing would wait for a reader.
    ASSERT_TRUE(QFile::remove(config));
    writeConfig(daemon.port());
    for (const Case& c : cases) {
        // QFile::remove deletes the fifo or the link itself, not the link's target, but it does
        // not delete a directory; rmdir on the next line does that.
        QFile::remove(log);
        QDir().rmdir(log);
        logger.entries.clear();
        entries.clear();
        ASSERT_TRUE(c.make()) << c.name;
        setDaemonRunning(true);
        _service.reset();
        await(service().startServer());
        QTest::qWait(200);                      // several ticks
        EXPECT_EQ(entries.size(), 1) << c.name; // the start's own entry
        const QString said = "⚠️ Error reading log file: " + log + ": not a regular file";
        // About five ticks have passed, yet the message stands in the log exactly once.
        EXPECT_EQ(logger.messages().count(said), 1) << c.name << "\n"
                                                    << logger.messages().join('\n').toStdString();
        dispose();
    }

    // Once a regular file stands there again it is followed.
    QDir().rmdir(log);
    setDaemonRunning(true);
    _service.reset();
    await(service().startServer());
    appendLog("2026/03/30 19:50:02 back\n");
    ASSERT_TRUE(spinUntil([&] { return !entries.isEmpty() && messages().last() == "back"; }));
}

TEST_F(ServerProcessServiceTest, ClearLogsEmptiesTheFileAndStartsOver) {
    appendLog("2026/03/30 19:50:02 one\n2026/03/30 19:50:03 two\n");
    setDaemonRunning(true);
    await(service().startServer());
    ASSERT_TRUE(waitForMessages(3));

    service().clearLogs();
    // Checked without running the event loop, so the file must be empty by the time clearLogs
    // returns.
    EXPECT_EQ(QFileInfo(options().logFilePath).size(), 0);
    // The old content took 48 bytes and this line takes 22. A follower still holding the old
    // position would be past the end of the file.
    appendLog("2026/03/30 19:50:04 x\n");
    ASSERT_TRUE(waitForMessages(4));
    EXPECT_EQ(messages().last(), "x");

    // Without a log file there is nothing to clear and nothing to complain about.
    QFile::remove(options().logFilePath);
    logger.entries.clear();
    service().clearLogs();
    // Clearing must not create the file it failed to find.
    EXPECT_FALSE(QFile::exists(options().logFilePath));
    QTest::qWait(100);
    EXPECT_TRUE(logger.entries.isEmpty());
}

TEST_F(ServerProcessServiceTest, ClearLogsThatFailsSaysSoOnceAndHandsNothingOnTwice) {
    appendLog("2026/03/30 19:50:02 one\n2026/03/30 19:50:03 two\n");
    setDaemonRunning(true);
    // Replacing the truncation step makes the failure certain, without relying on file
    // permissions, which would not stop a test run as root.
    auto refusing = options();
    refusing.truncateLog = [](const QString&) -> Result<void> {
        return Failure{"Permission denied"};
    };
    dispose();
    _serviceManager = std::make_unique<LaunchdServiceManager>(root.filePath("system"), programs());
    // Built by hand because make() takes the fixture's plain options. Only the log stream is
    // connected, so the status list records nothing from this service.
    _service = std::make_unique<ServerProcessService>(logger, runner, *_serviceManager, refusing);
    QObject::connect(_service.get(), &ServerProcessService::logStream,
                     [this](const LogEntry& entry) { entries.append(entry); });
    await(_service->startServer());
    ASSERT_TRUE(waitForMessages(3));

    _service->clearLogs();
    appendLog("2026/03/30 19:50:04 three\n");
    // The five are the start's entry, "one", "two", the failure and "three". As the file was not
    // emptied, the read position has to stay where it was; going back to the start would deliver
    // "one" and "two" again.
    ASSERT_TRUE(waitForMessages(5));
    QTest::qWait(150);
    EXPECT_EQ(messages().mid(1),
              QStringList({"one", "two", "Could not clear the server log: Permission denied", "three"}));
    EXPECT_TRUE(
        logger.contains("⚠️ Could not clear the server log: Permission denied", LogLevel::warning));
}

TEST_F(ServerProcessServiceTest, FirstFollowOfAHugeLogHandsOnOnlyItsLastLines) {
    QByteArray log;
    constexpr int lines = 20000;
    for (int i = 1; i <= lines; ++i)
        log += QStringLiteral("2026/03/30 19:50:02 [+] Device connected: line %1 of a long log\n")
                   .arg(i)
                   .toUtf8();
    // Makes sure the log is far larger than one read, so the first follow has to choose where to
    // begin.
    ASSERT_GT(log.size(), 4 * ServerProcessService::maxBytesPerRead);
    appendLog(log);
    setDaemonRunning(true);
    await(service().startServer());
    ASSERT_TRUE(waitForMessages(101));
    QTest::qWait(100);

    // The last lines, whole, without a word about the history before them.
    QStringList expected;
    // The last maxLinesPerRead lines: with a limit of 500 they would run from 19501 to 20000.
    // Unlike a follower that fell behind, the first follow adds no notice of skipped lines, and
    // the exact comparison below would show one.
    for (int i = lines - ServerProcessService::maxLinesPerRead + 1; i <= lines; ++i)
        expected << QStringLiteral("[+] Device connected: line %1 of a long log").arg(i);
    EXPECT_EQ(messages().mid(1), expected);

    // What comes later is read as before.
    appendLog("2026/03/30 19:50:03 later\n");
    ASSERT_TRUE(spinUntil([&] { return messages().last() == "later"; }));
}

TEST_F(ServerProcessServiceTest, LogThatAppearsAfterTheStartIsFollowed) {
    setDaemonRunning(true);
    await(service().startServer());
    EXPECT_TRUE(logger.contains("⚠️ Log file not found: " + options().logFilePath, LogLevel::warning));
    // Two intervals pass with no file there, so the follower must go on looking instead of giving
    // up after the first miss.
    QTest::qWait(100);
    appendLog("2026/03/30 19:50:02 === Halvane Server ===\n");
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(messages().last(), "=== Halvane Server ===");
}

TEST_F(ServerProcessServiceTest, DaemonThatVanishesStopsTheFollowing) {
    setDaemonRunning(true);
    await(service().startServer());
    setDaemonRunning(false);
    // Nobody calls stop here; it is the monitor's own check that notices the missing process. No
    // service is installed in this test, so the following ends with it.
    ASSERT_TRUE(spinUntil([&] { return service().status() == ServerStatus::stopped; }));
    settle();
    EXPECT_EQ(messages().last(), "Server is not running");
    const qsizetype count = entries.size();
    appendLog("2026/03/30 19:50:02 late\n");
    // Three intervals would be enough to pick the line up if ticks were still reading.
    QTest::qWait(150);
    EXPECT_EQ(entries.size(), count);
}

TEST_F(ServerProcessServiceTest, DisposeStopsTheDaemonThenFallsSilent) {
    setDaemonRunning(true);
    await(service().startServer());

    // Disposes the service directly while the marker still stands, so a running daemon is there to
    // be stopped. The fixture's destructor disposes it again, which means that a repeated call has
    // to finish too.
    await(service().dispose());
    ASSERT_TRUE(spinUntil([&] { return !daemon.messages().isEmpty(); }));
    EXPECT_EQ(daemon.messages(), QList<QByteArray>({"ZELK:2.2.0:stop_server"}));
    settle();
    EXPECT_EQ(statuses.last(), ServerStatus::stopped);
    // Both counts are taken after the pending signals have arrived, so any growth later comes from
    // work still going on after dispose.
    const qsizetype statusCount = statuses.size(), entryCount = entries.size();
    appendLog("2026/03/30 19:50:02 after\n");
    QTest::qWait(150);
    EXPECT_EQ(statuses.size(), statusCount);
    EXPECT_EQ(entries.size(), entryCount);
}

} // namespace
