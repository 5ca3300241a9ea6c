#include "app/services/standalone/SystemdServiceManager.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using halvane::test::FakeSystemPrograms;

namespace {

const QString awkwardServer =
    "/home/o'brien/My \"Apps\" 100% $HOME \\x/Halvane Desktop.app/Contents/Resources/"
    "server/Halvane Server";

} // namespace

TEST(SystemdServiceManager, UnitStartsTheDaemonAtBootWithTheUsersHome) {
    const SystemdServiceManager manager;
    const QString expected =
        "[Unit]\n"
        "Description=Halvane Server\n"
        "After=network.target\n"
        "\n"
        "[Service]\n"
        "Type=simple\n"
        "ExecStart=\"/opt/My Apps 100%% $x/Halvane Desktop.app/Contents/Resources/server/"
        "Halvane Server\"\n"
        "Environment=\"HOME=/home/o'brien/100%% $dollar \\\"q\\\" \\\\\"\n"
        "StandardOutput=append:/var/log/halvane-server.stdout.log\n"
        "StandardError=append:/var/log/halvane-server.stderr.log\n"
        "\n"
        "[Install]\n"
        "WantedBy=multi-user.target\n";
    EXPECT_EQ(manager.definitionText("/opt/My Apps 100% $x/Halvane Desktop.app/Contents/Resources/server/"
                                     "Halvane Server",
                                     "/home/o'brien/100% $dollar \"q\" \\"),
              expected);
}

// systemd refuses an executable path with quotes or backslashes, so the shell runs it.
TEST(SystemdServiceManager, AwkwardDaemonPathRunsThroughTheShell) {
    const QString unit = SystemdServiceManager().definitionText(awkwardServer, "/home/u");
    EXPECT_TRUE(
        unit.contains("\nExecStart=/bin/sh -c \"exec \\\"$$0\\\"\" \"/home/o'brien/My \\\"Apps\\\" 100%% "
                      "$$HOME \\\\x/Halvane Desktop.app/Contents/Resources/server/Halvane Server\"\n"))
        << unit.toStdString();
}

TEST(SystemdServiceManager, QuotingKeepsEveryCharacter) {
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
    EXPECT_EQ(manager.startCall(), (ProgramCall{"systemctl", {"start", "com.halvane.server.service"}}));
}

TEST(SystemdServiceManager, InstallCommandForTheRealSystem) {
    const ProgramCall install =
        SystemdServiceManager().installCall("/tmp/x/com.halvane.server.service", "/opt/Halvane Server");
    EXPECT_EQ(install.program, "pkexec");
    EXPECT_EQ(
        install.arguments,
        QStringList({"/bin/sh", "-c",
                     "cp '/tmp/x/com.halvane.server.service' '/etc/systemd/system/com.halvane.server.service'"
                     " && chmod 644 '/etc/systemd/system/com.halvane.server.service'"
                     " && chown root:root '/etc/systemd/system/com.halvane.server.service'"
                     " && systemctl daemon-reload && systemctl enable --now com.halvane.server.service"}));
}

// What pkexec's shell runs: each path arrives as one argument, unchanged.
TEST(SystemdServiceManager, InstallCommandRoundTripsThroughTheShell) {
    FakeSystemPrograms fakes;
    const SystemdServiceManager manager(fakes.dir() + "/root \"q\" 'r' \\ $x", fakes.programs());
    const QString temporary = fakes.dir() + "/it's \"tmp\" $HOME/com.halvane.server.service";
    const ProgramCall install = manager.installCall(temporary, awkwardServer);
    ASSERT_EQ(install.arguments.size(), 3);
    EXPECT_EQ(install.arguments[0], "/bin/sh");
    EXPECT_EQ(install.arguments[1], "-c");

    ASSERT_EQ(fakes.runShell(install.arguments[2]), 0);
    const QString unit = manager.definitionPath();
    EXPECT_EQ(fakes.calls("cp"), QList<QStringList>({{temporary, unit}}));
    EXPECT_EQ(fakes.calls("chmod"), QList<QStringList>({{"644", unit}}));
    EXPECT_EQ(fakes.calls("chown"), QList<QStringList>({{"root:root", unit}}));
    EXPECT_EQ(fakes.calls("systemctl"),
              QList<QStringList>({{"daemon-reload"}, {"enable", "--now", "com.halvane.server.service"}}));
}

TEST(SystemdServiceManager, InstallStepsStopAtTheFirstFailure) {
    FakeSystemPrograms fakes;
    const SystemdServiceManager manager(fakes.dir() + "/root", fakes.programs());
    fakes.setExitCode("cp", 1);
    EXPECT_EQ(fakes.runShell(manager.installShellCommand(fakes.dir() + "/t.service")), 1);
    EXPECT_TRUE(fakes.calls("chmod").isEmpty());
    EXPECT_TRUE(fakes.calls("systemctl").isEmpty());
}
