/*
 * Checks the unit text, the polkit rule and the install command that SystemdServiceManager
 * produces, in three ways. The first tests compare generated strings. The next ones run the
 * install command in a shell against FakeSystemPrograms, which records calls, so arguments, step
 * order and undoing can be checked. The last group writes real unit files into a temporary folder
 * and lets systemd-analyze judge them; it is skipped where that program is not found. Constructing
 * the manager with a root folder moves its paths below that folder, which keeps the shell tests
 * away from the real /etc.
 */
#include "app/services/standalone/SystemdServiceManager.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using halvane::test::FakeSystemPrograms;

namespace {

// Mixes the characters that are special to the shell, to unit files or to both: quotes of both
// kinds, spaces, a percent sign, a dollar and a backslash. It starts with a slash, so a test can
// append it straight to a folder.
const QString awkwardServer =
    "/home/o'brien/My \"Apps\" 100% $HOME \\x/Halvane Desktop.app/Contents/Resources/"
    "server/Halvane Server";

} // namespace

TEST(SystemdServiceManager, UnitStartsTheDaemonAtBootWithTheUsersHome) {
    const SystemdServiceManager manager;
    // The whole text is compared, so a changed, added or moved line fails here. Percent signs are
    // doubled because systemd expands specifiers in these values. The dollar stays single in both
    // places: systemd expands no variables in the quoted program path of ExecStart, nor in
    // Environment. The minus before the ReadWritePaths value lets the unit start even when that
    // folder does not exist yet.
    const QString expected =
        "[Unit]\n"
        "Description=Halvane Server\n"
        "After=network.target\n"
        "StartLimitIntervalSec=60\n"
        "StartLimitBurst=5\n"
        "\n"
        "[Service]\n"
        "Type=exec\n"
        "ExecStart=\"/opt/My Apps 100%% $x/Halvane Desktop.app/Contents/Resources/server/"
        "Halvane Server\"\n"
        "Environment=\"HOME=/home/o'brien/100%% $dollar \\\"q\\\" \\\\\"\n"
        "StandardOutput=append:/var/log/halvane-server.stdout.log\n"
        "StandardError=append:/var/log/halvane-server.stderr.log\n"
        "Restart=on-failure\n"
        "RestartSec=2\n"
        "UMask=0022\n"
        "\n"
        "CapabilityBoundingSet=CAP_SYS_BOOT CAP_CHOWN CAP_DAC_OVERRIDE CAP_NET_BIND_SERVICE\n"
        "NoNewPrivileges=yes\n"
        "ProtectSystem=strict\n"
        "ProtectHome=read-only\n"
        "ReadWritePaths=-\"/home/o'brien/100%% $dollar \\\"q\\\" \\\\/.halvane\"\n"
        "PrivateTmp=yes\n"
        "PrivateDevices=yes\n"
        "PrivateMounts=yes\n"
        "ProtectKernelTunables=yes\n"
        "ProtectKernelModules=yes\n"
        "ProtectKernelLogs=yes\n"
        "ProtectControlGroups=yes\n"
        "ProtectClock=yes\n"
        "ProtectHostname=yes\n"
        "ProtectProc=invisible\n"
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
        "RestrictNamespaces=yes\n"
        "RestrictRealtime=yes\n"
        "RestrictSUIDSGID=yes\n"
        "LockPersonality=yes\n"
        "MemoryDenyWriteExecute=yes\n"
        "SystemCallArchitectures=native\n"
        "SystemCallFilter=@system-service\n"
        "SystemCallErrorNumber=EPERM\n"
        "\n"
        "[Install]\n"
        "WantedBy=multi-user.target\n";
    EXPECT_EQ(manager.definitionText("/opt/My Apps 100% $x/Halvane Desktop.app/Contents/Resources/server/"
                                     "Halvane Server",
                                     "/home/o'brien/100% $dollar \"q\" \\"),
              expected);
}

// What keeps the power commands working inside the confinement: they ask systemd and logind
// over their sockets in /run, as root, and the daemon writes its folder in the user's home.
TEST(SystemdServiceManager, ConfinementKeepsWhatThePowerCommandsAndTheLogNeed) {
    const QString unit = SystemdServiceManager().definitionText("/opt/Halvane Server", "/home/u");
    // Splitting first makes each needed entry match a whole line, so a line with one more or one
    // fewer word in its value fails.
    const QStringList lines = unit.split('\n');
    // Each line the daemon's work depends on, with why.
    const std::pair<const char*, const char*> needed[] = {
        {"RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6", "systemd's and D-Bus's sockets, the phones"},
        {"CapabilityBoundingSet=CAP_SYS_BOOT CAP_CHOWN CAP_DAC_OVERRIDE CAP_NET_BIND_SERVICE",
         "power actions, handing the log to the user, a user's 0700 home, low ports"},
        {"ProtectHome=read-only", "the log folder and a bundle in a home stay visible"},
        {"ReadWritePaths=-\"/home/u/.halvane\"", "the log and the configuration"},
        {"Restart=on-failure", "back after a crash"},
    };
    for (const auto& [line, why] : needed)
        EXPECT_TRUE(lines.contains(line)) << line << " (" << why << ")";
    // Settings that would cut the daemon off from what it needs.
    const char* forbidden[] = {
        "ProtectHome=yes", "ProtectHome=tmpfs", "PrivateNetwork=", "PrivateUsers=", "InaccessiblePaths=",
        "User=",           "DynamicUser=",      "IPAddressDeny=",  "Restart=always"};
    // The newline ties the match to the start of a line; without it "User=" would also be found
    // inside "DynamicUser=". Entries that end in "=" forbid the setting with any value, the others
    // only values that begin as shown.
    for (const char* setting : forbidden)
        EXPECT_FALSE(unit.contains(QString("\n") + setting)) << setting;
}

TEST(SystemdServiceManager, WithoutAHomeNothingIsWritable) {
    const QString unit = SystemdServiceManager().definitionText("/opt/Halvane Server", "");
    // With an empty home the line has to be left out, since appending the folder name to nothing
    // would give "/.halvane" at the root of the file system.
    EXPECT_FALSE(unit.contains("ReadWritePaths=")) << unit.toStdString();
    EXPECT_TRUE(unit.contains("\nProtectSystem=strict\n"));
}

// systemd refuses an executable path with quotes or backslashes, so the shell runs it.
TEST(SystemdServiceManager, AwkwardDaemonPathRunsThroughTheShell) {
    const QString unit = SystemdServiceManager().definitionText(awkwardServer, "/home/u");
    // systemd turns "$$" into "$", so the shell's script is exec "$0", and $0 is the path that
    // follows as a separate argument. The path is therefore never parsed as shell code, and exec
    // lets the daemon take over the shell's process. As an argument it is subject to variable
    // expansion, so here its own dollar is doubled too.
    EXPECT_TRUE(
        unit.contains("\nExecStart=/bin/sh -c \"exec \\\"$$0\\\"\" \"/home/o'brien/My \\\"Apps\\\" 100%% "
                      "$$HOME \\\\x/Halvane Desktop.app/Contents/Resources/server/Halvane Server\"\n"))
        << unit.toStdString();
}

TEST(SystemdServiceManager, QuotingKeepsEveryCharacter) {
    // The flag tells whether systemd expands variables where the text will stand. With it "50% $x"
    // becomes "50%% $$x", without it "50%% $x"; the percent sign is doubled either way. Control
    // characters become escapes, because a raw newline would end the setting.
    const std::tuple<QString, bool, QString> cases[] = {
        {"/opt/Halvane Server", true, "\"/opt/Halvane Server\""},
        {"a\"b\\c", true, "\"a\\\"b\\\\c\""},
        {"50% $x", true, "\"50%% $$x\""},
        {"50% $x", false, "\"50%% $x\""},
        {"line\nbreak\ttab\x01", false, "\"line\\nbreak\\ttab\\x01\""},
        {"it's", false, "\"it's\""},
    };
    for (const auto& [text, dollarExpands, quoted] : cases)
        EXPECT_EQ(SystemdServiceManager::unitQuoted(text, dollarExpands), quoted);
}

TEST(SystemdServiceManager, PathsAndStartCommand) {
    const SystemdServiceManager manager("/tmp/root");
    EXPECT_EQ(manager.definitionPath(), "/tmp/root/etc/systemd/system/com.halvane.server.service");
    EXPECT_EQ(SystemdServiceManager().definitionPath(), "/etc/systemd/system/com.halvane.server.service");
    EXPECT_EQ(manager.polkitRulePath(), "/tmp/root/etc/polkit-1/rules.d/50-com.halvane.server.rules");
    EXPECT_EQ(manager.startCall(RequestedBy::person),
              (ProgramCall{"systemctl", {"start", "com.halvane.server.service"}}));
    // A start asked for by the application must not bring up a password prompt: with this option
    // systemctl fails instead of asking.
    EXPECT_EQ(manager.startCall(RequestedBy::application),
              (ProgramCall{"systemctl", {"--no-ask-password", "start", "com.halvane.server.service"}}));
    // Matches the install command, whose "enable --now" starts the unit as well as enabling it for
    // boot.
    EXPECT_TRUE(manager.installStartsDaemon());
}

// systemd runs the system when it made /run/systemd/system (sd_booted).
TEST(SystemdServiceManager, AvailableOnlyWhereSystemdRuns) {
    QTemporaryDir root;
    const SystemdServiceManager manager(root.path());
    EXPECT_FALSE(manager.isAvailable());
    ASSERT_TRUE(QDir().mkpath(root.filePath("run/systemd/system")));
    // The same object now answers differently, so the folder has to be looked up on each call and
    // the answer not kept from the first.
    EXPECT_TRUE(manager.isAvailable());
}

TEST(SystemdServiceManager, PolkitRuleNamesTheUnitAndTheUserAsLiterals) {
    const QString rule = SystemdServiceManager::polkitRuleText("a\"b\\c\nd");
    EXPECT_TRUE(rule.contains("action.id === \"org.freedesktop.systemd1.manage-units\""));
    EXPECT_TRUE(rule.contains("action.lookup(\"unit\") === \"com.halvane.server.service\""));
    EXPECT_TRUE(rule.contains("subject.user === \"a\\\"b\\\\c\\u000ad\")")) << rule.toStdString();
    EXPECT_TRUE(rule.contains("verb === \"start\" || verb === \"stop\" || verb === \"restart\""));
    EXPECT_TRUE(rule.contains("return polkit.Result.YES;"));
    // Without a user there is nobody to name in the rule, so no file is staged for it.
    EXPECT_EQ(SystemdServiceManager().companionFiles("").size(), 0);
    const QList<StagedFile> files = SystemdServiceManager().companionFiles("alice");
    // Stops the test here on a wrong count, since files[0] below would be out of range for an
    // empty list.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].fileName, "50-com.halvane.server.rules");
    EXPECT_EQ(files[0].content, SystemdServiceManager::polkitRuleText("alice").toUtf8());
}

TEST(SystemdServiceManager, InstallCommandForTheRealSystem) {
    const ProgramCall install =
        SystemdServiceManager().installCall("/tmp/x/com.halvane.server.service", "/opt/Halvane Server");
    const QString unit = "'/etc/systemd/system/com.halvane.server.service'";
    const QString rule = "'/etc/polkit-1/rules.d/50-com.halvane.server.rules'";
    EXPECT_EQ(install.program, "pkexec");
    // In the shell && and || bind equally and group from the left, so the last block runs when any
    // step before it fails. Its "exit 1" is needed because the closing daemon-reload would
    // otherwise set the status and hide the failure. The rule is optional: a missing staged file
    // or rules folder makes the inner group succeed without copying. The staged rule is looked for
    // beside the staged unit.
    EXPECT_EQ(
        install.arguments,
        QStringList({"/bin/sh", "-c",
                     "cp '/tmp/x/com.halvane.server.service' " + unit + " && chmod 644 " + unit +
                         " && chown root:root " + unit +
                         " && { [ ! -f '/tmp/x/50-com.halvane.server.rules' ] || "
                         "[ ! -d '/etc/polkit-1/rules.d' ] || { cp '/tmp/x/50-com.halvane.server.rules' " +
                         rule + " && chmod 644 " + rule + " && chown root:root " + rule +
                         "; }; }"
                         " && systemctl daemon-reload && systemctl enable --now com.halvane.server.service"
                         " || { systemctl disable --now com.halvane.server.service 2>/dev/null; rm -f " +
                         unit + " " + rule + "; systemctl daemon-reload; exit 1; }"}));
}

// What pkexec's shell runs: each path arrives as one argument, unchanged.
TEST(SystemdServiceManager, InstallCommandRoundTripsThroughTheShell) {
    FakeSystemPrograms fakes;
    // Both folder names carry quotes, spaces and a dollar, so a path that is quoted wrongly would
    // arrive split or expanded in the recorded calls.
    const QString root = fakes.dir() + "/root \"q\" 'r' \\ $x";
    const SystemdServiceManager manager(root, fakes.programs());
    const QString staging = fakes.dir() + "/it's \"tmp\" $HOME";
    ASSERT_TRUE(QDir().mkpath(staging));
    ASSERT_TRUE(QDir().mkpath(root + "/etc/polkit-1/rules.d"));
    const QString temporary = staging + "/com.halvane.server.service";
    const QString stagedRule = staging + "/50-com.halvane.server.rules";
    // Opening for writing creates an empty file, which is enough: the command only tests that the
    // rule exists, and cp merely records its arguments.
    QFile(stagedRule).open(QIODevice::WriteOnly);
    const ProgramCall install = manager.installCall(temporary, awkwardServer);
    ASSERT_EQ(install.arguments.size(), 3);
    EXPECT_EQ(install.arguments[0], "/bin/sh");
    EXPECT_EQ(install.arguments[1], "-c");

    // Only the script is run, without pkexec, so the test needs no root rights.
    ASSERT_EQ(fakes.runShell(install.arguments[2]), 0);
    const QString unit = manager.definitionPath();
    const QString rule = manager.polkitRulePath();
    EXPECT_EQ(fakes.calls("cp"), QList<QStringList>({{temporary, unit}, {stagedRule, rule}}));
    EXPECT_EQ(fakes.calls("chmod"), QList<QStringList>({{"644", unit}, {"644", rule}}));
    EXPECT_EQ(fakes.calls("chown"), QList<QStringList>({{"root:root", unit}, {"root:root", rule}}));
    EXPECT_EQ(fakes.calls("systemctl"),
              QList<QStringList>({{"daemon-reload"}, {"enable", "--now", "com.halvane.server.service"}}));
}

TEST(SystemdServiceManager, InstallWithoutAStagedRuleOrPolkitRulesCopiesOnlyTheUnit) {
    FakeSystemPrograms fakes;
    const SystemdServiceManager manager(fakes.dir() + "/root", fakes.programs());
    // Each pass takes away one of the two things the rule's copy depends on: first the rules
    // folder exists but nothing is staged, then the rule is staged but the folder is gone.
    for (const bool staged : {false, true}) {
        SCOPED_TRACE(staged ? "no rules folder" : "no staged rule");
        // Calls pile up across passes, so the count below would be 2 in the second one without
        // this.
        fakes.clearCalls("cp");
        if (staged)
            QFile(fakes.dir() + "/50-com.halvane.server.rules").open(QIODevice::WriteOnly);
        else
            QDir().mkpath(fakes.dir() + "/root/etc/polkit-1/rules.d");
        ASSERT_EQ(fakes.runShell(manager.installShellCommand(fakes.dir() + "/t.service")), 0);
        EXPECT_EQ(fakes.calls("cp").size(), 1);
        // Has to happen before the next pass, which stages the rule and expects no folder to copy
        // it to.
        if (!staged)
            QDir(fakes.dir() + "/root/etc/polkit-1").removeRecursively();
    }
}

// A unit that cannot be started (the daemon cannot even be run) must not stay installed: every
// later start would go to it.
TEST(SystemdServiceManager, FailedStepUndoesTheInstallation) {
    FakeSystemPrograms fakes;
    const SystemdServiceManager manager(fakes.dir() + "/root", fakes.programs());
    // What the steps before the failing one installed (cp is a recorder here).
    for (const QString& path : {manager.definitionPath(), manager.polkitRulePath()}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    }
    // Fails only the enable step; the daemon-reload before it and the cleanup calls after it still
    // succeed.
    fakes.setHook("systemctl", "[ \"$1\" = enable ] && exit 1\n");
    EXPECT_EQ(fakes.runShell(manager.installShellCommand(fakes.dir() + "/t.service")), 1);
    // The first two calls belong to the installation, the last two to the undoing. The final
    // reload comes after the files are removed, so that systemd drops the unit it had loaded.
    EXPECT_EQ(fakes.calls("systemctl"),
              QList<QStringList>({{"daemon-reload"},
                                  {"enable", "--now", "com.halvane.server.service"},
                                  {"disable", "--now", "com.halvane.server.service"},
                                  {"daemon-reload"}}));
    EXPECT_FALSE(QFile::exists(manager.definitionPath()));
    EXPECT_FALSE(QFile::exists(manager.polkitRulePath()));

    // The first step failing stops the rest.
    fakes.setHook("systemctl", "");
    // The calls of the first half would otherwise be counted in the checks below.
    fakes.clearCalls("systemctl");
    fakes.clearCalls("chmod");
    fakes.setExitCode("cp", 1);
    EXPECT_EQ(fakes.runShell(manager.installShellCommand(fakes.dir() + "/t.service")), 1);
    EXPECT_TRUE(fakes.calls("chmod").isEmpty());
    // Neither the install's own reload nor enable was reached, so only the cleanup shows up. It
    // runs in full even though nothing was installed, because its steps are joined by semicolons
    // and rm -f accepts missing files.
    EXPECT_EQ(fakes.calls("systemctl"),
              QList<QStringList>({{"disable", "--now", "com.halvane.server.service"}, {"daemon-reload"}}));
}

// --- systemd's own word on the unit -------------------------------------------------------------------

namespace {

// An exit code of -1 means there is no usable result: the program did not start, ran out of time
// or crashed.
struct Analysis {
    int exitCode = -1;
    QString output;
    QString errors;
};

Analysis systemdAnalyze(const QStringList& arguments) {
    QProcess analyze;
    analyze.start(QStandardPaths::findExecutable("systemd-analyze"), arguments);
    // Also false when the program could not be started. After a timeout the QProcess destructor
    // kills the program that is still running.
    if (!analyze.waitForFinished(60000))
        return {};
    // The exit code means something only after a normal exit, so a crash is reported as -1.
    return {analyze.exitStatus() == QProcess::NormalExit ? analyze.exitCode() : -1,
            QString::fromUtf8(analyze.readAllStandardOutput()),
            QString::fromUtf8(analyze.readAllStandardError())};
}

// The unit for a daemon at `serverPath` (made executable) and a home with its folder, in `dir`.
QString writeUnit(const QTemporaryDir& dir, const QString& serverPath, const QString& home) {
    // QFile does not create missing folders, so the path has to exist before the file is opened.
    QDir().mkpath(QFileInfo(serverPath).path());
    QFile daemon(serverPath);
    daemon.open(QIODevice::WriteOnly);
    daemon.write("#!/bin/sh\n");
    daemon.close();
    daemon.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(home + "/.halvane");
    // The name is the same on each call, so a second unit in the same folder replaces the first;
    // opening write-only empties the old file.
    const QString path = dir.filePath("com.halvane.server.service");
    QFile unit(path);
    unit.open(QIODevice::WriteOnly);
    unit.write(SystemdServiceManager().definitionText(serverPath, home).toUtf8());
    // The local QFile is closed on return, which flushes the text before the caller hands the path
    // to systemd-analyze.
    return path;
}

class SystemdAnalyzeTest : public testing::Test {
protected:
    // A skip during set-up also keeps the test body from running.
    void SetUp() override {
        if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
            GTEST_SKIP() << "systemd-analyze is not installed (tools/install-deps.sh installs it)";
    }
    QTemporaryDir dir;
};

} // namespace

// Every line as systemd reads it: no unknown key, no value it refuses, for plain and awkward
// paths alike.
TEST_F(SystemdAnalyzeTest, SystemdAcceptsTheUnit) {
    const std::pair<QString, QString> cases[] = {
        {"/opt/halvane/Halvane Desktop.app/Contents/Resources/server/Halvane Server", "/home/alice"},
        {awkwardServer, "/home/o'brien/100% $dollar \"q\" \\"},
    };
    for (const auto& [server, home] : cases) {
        SCOPED_TRACE(server.toStdString());
        // Both paths begin with a slash, so they are appended as they are: "/home/alice" becomes
        // "home/home/alice" inside the temporary folder, and nothing is created in the real /home
        // or /opt.
        const QString unit = writeUnit(dir, dir.filePath("bundle") + server, dir.filePath("home") + home);
        const Analysis verified = systemdAnalyze({"verify", "--man=no", unit});
        EXPECT_EQ(verified.exitCode, 0) << verified.errors.toStdString();
        // A warning, for example about an unknown key, can leave the exit code at 0, so the error
        // output has to be empty as well.
        EXPECT_EQ(verified.errors, "");
    }
}

// systemd's exposure score for the unit: 10 is unconfined; below 3 it calls the service "OK".
TEST_F(SystemdAnalyzeTest, SecurityExposureStaysLow) {
    const QString unit = writeUnit(dir, dir.filePath("Halvane Server"), dir.filePath("home"));
    // Offline mode rates the file itself, so the unit need not be installed or known to a running
    // systemd.
    const Analysis security = systemdAnalyze({"security", "--offline=yes", "--no-pager", unit});
    ASSERT_EQ(security.exitCode, 0) << security.errors.toStdString();
    static const QRegularExpression overall(R"(Overall exposure level for [^:]+: (\d+\.\d+))");
    const QRegularExpressionMatch score = overall.match(security.output);
    ASSERT_TRUE(score.hasMatch()) << security.output.toStdString();
    // Printed on success too, so that a score creeping towards the limit can be noticed before the
    // test fails.
    std::cout << "systemd-analyze security: exposure " << score.captured(1).toStdString() << "\n";
    EXPECT_LT(score.captured(1).toDouble(), 3.0) << security.output.toStdString();
}
