/*
 * Checks the launchd definition and the commands that LaunchdServiceManager builds, without
 * touching the machine's own service setup. The property list is compared as literal text and then
 * read back through an XML reader. The install command is first compared as text, then unwrapped
 * from its AppleScript literal and run by a shell against fake programs that record their
 * arguments. Paths full of quotes, spaces and markup characters pass through these layers, so an
 * escape missing in one of them shows up as a changed value.
 */
#include "app/services/standalone/LaunchdServiceManager.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using halvane::test::FakeSystemPrograms;

namespace {

// Holds the characters that matter to the different layers: an apostrophe ends a single-quoted
// shell word, a double quote ends an AppleScript literal, a space splits shell words, and & and <
// must be escaped in XML.
const QString awkwardServer = "/Users/o'brien/My \"Apps\" & <Tools>/Halvane Desktop.app/Contents/Resources/"
                              "server/Halvane Server";
const QString awkwardHome = "/Users/o'brien & co";

// The text an AppleScript string literal stands for.
QString appleScriptText(const QString& literal) {
    // A failed EXPECT does not leave the function, so the loop below still drops the first and
    // last character of a literal without quotes.
    EXPECT_TRUE(literal.startsWith('"') && literal.endsWith('"'));
    QString text;
    // Written as i + 1 < size so that an empty literal ends the loop at once. A backslash is
    // dropped and the character after it is taken as it stands: "a\"b" gives a"b, and "a\\b" gives
    // a\b. An escape such as \n would come out as a plain n, so this reader fits escaped quotes
    // and backslashes alone.
    for (qsizetype i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] == '\\')
            ++i;
        text += literal[i];
    }
    return text;
}

} // namespace

TEST(LaunchdServiceManager, PropertyListLineByLine) {
    const LaunchdServiceManager manager;
    const QString expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>Label</key>\n"
        "\t<string>com.halvane.server</string>\n"
        "\t<key>ProgramArguments</key>\n"
        "\t<array>\n"
        "\t\t<string>/Users/o'brien/My &quot;Apps&quot; &amp; &lt;Tools&gt;/Halvane Desktop.app/Contents/"
        "Resources/server/Halvane Server</string>\n"
        "\t</array>\n"
        "\t<key>RunAtLoad</key>\n"
        "\t<true/>\n"
        "\t<key>KeepAlive</key>\n"
        "\t<false/>\n"
        "\t<key>StandardOutPath</key>\n"
        "\t<string>/var/log/halvane-server.stdout.log</string>\n"
        "\t<key>StandardErrorPath</key>\n"
        "\t<string>/var/log/halvane-server.stderr.log</string>\n"
        "\t<key>EnvironmentVariables</key>\n"
        "\t<dict>\n"
        "\t\t<key>HOME</key>\n"
        "\t\t<string>/Users/o'brien &amp; co</string>\n"
        "\t</dict>\n"
        "</dict>\n"
        "</plist>";
    // The comparison is exact: tabs, the apostrophe left unescaped in the text, and no line break
    // after the closing plist tag.
    EXPECT_EQ(manager.definitionText(awkwardServer, awkwardHome), expected);
}

TEST(LaunchdServiceManager, PropertyListReadsBackAsTheSameValues) {
    // The five characters &amp; must come back as those five, so the file has to hold &amp;amp;.
    // Written unescaped they would read back as a single &. The sequence ]]> may not stand bare in
    // XML text either.
    const QString server = awkwardServer + " 'quoted' \"twice\" ]]> &amp;";
    QXmlStreamReader xml(LaunchdServiceManager().definitionText(server, awkwardHome));
    QStringList strings, keys;
    while (!xml.atEnd()) {
        // The walk ignores nesting, so the program path inside the array and the HOME value inside
        // the inner dict land in the same flat list, in document order. The true and false
        // elements are neither string nor key and are passed over, which leaves eight keys but
        // five strings.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("string"))
            strings << xml.readElementText();
        else if (xml.name() == QLatin1String("key"))
            keys << xml.readElementText();
    }
    // atEnd() also turns true on a parse error, so without this check a document broken halfway
    // would show up just as short lists.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(keys, QStringList({"Label", "ProgramArguments", "RunAtLoad", "KeepAlive", "StandardOutPath",
                                 "StandardErrorPath", "EnvironmentVariables", "HOME"}));
    EXPECT_EQ(strings, QStringList({"com.halvane.server", server, "/var/log/halvane-server.stdout.log",
                                    "/var/log/halvane-server.stderr.log", awkwardHome}));
}

TEST(LaunchdServiceManager, PathsAndStartCommand) {
    SystemPrograms programs;
    const LaunchdServiceManager manager("/tmp/root", programs);
    EXPECT_EQ(manager.definitionPath(), "/tmp/root/Library/LaunchDaemons/com.halvane.server.plist");
    EXPECT_EQ(LaunchdServiceManager().definitionPath(), "/Library/LaunchDaemons/com.halvane.server.plist");
    EXPECT_EQ(manager.startCall(), (ProgramCall{"launchctl", {"kickstart", "system/com.halvane.server"}}));
    EXPECT_FALSE(manager.definitionExists());
}

TEST(LaunchdServiceManager, InstallCommandForTheRealSystem) {
    const LaunchdServiceManager manager;
    const ProgramCall install = manager.installCall("/tmp/x/com.halvane.server.plist", "/A/Halvane Server");
    EXPECT_EQ(install.program, "osascript");
    // Stops the test before the two index accesses below can run past a shorter list.
    ASSERT_EQ(install.arguments.size(), 2);
    EXPECT_EQ(install.arguments[0], "-e");
    EXPECT_EQ(install.arguments[1],
              "do shell script \"cp '/tmp/x/com.halvane.server.plist' "
              "'/Library/LaunchDaemons/com.halvane.server.plist'"
              " && chmod 644 '/Library/LaunchDaemons/com.halvane.server.plist'"
              " && chown root:wheel '/Library/LaunchDaemons/com.halvane.server.plist'"
              " && launchctl enable system/com.halvane.server"
              " && /usr/libexec/ApplicationFirewall/socketfilterfw --add '/A/Halvane Server'"
              " && /usr/libexec/ApplicationFirewall/socketfilterfw --unblockapp '/A/Halvane Server'\""
              " with administrator privileges");
}

// What the administrator's shell runs: each path arrives as one argument, unchanged.
TEST(LaunchdServiceManager, InstallCommandRoundTripsThroughTheShell) {
    FakeSystemPrograms fakes;
    // The root carries a double quote, an apostrophe, a backslash and $x. Inside double quotes a
    // shell would replace $x by a variable's value, so the path survives only if it is quoted
    // against expansion too.
    const QString root = fakes.dir() + "/root \"q\" 'r' \\ $x";
    const LaunchdServiceManager manager(root, fakes.programs());
    const QString temporary = fakes.dir() + "/it's \"tmp\"/com.halvane.server.plist";

    const ProgramCall install = manager.installCall(temporary, awkwardServer);
    EXPECT_EQ(install.program, fakes.path("osascript"));
    // value(1) yields an empty string when the argument is absent, so the prefix check below fails
    // cleanly instead of an index running out of range.
    const QString script = install.arguments.value(1);
    const QString prefix = "do shell script ", suffix = " with administrator privileges";
    ASSERT_TRUE(script.startsWith(prefix) && script.endsWith(suffix)) << script.toStdString();
    const QString shellCommand =
        appleScriptText(script.mid(prefix.size(), script.size() - prefix.size() - suffix.size()));
    // Ties the two methods together: the text inside the AppleScript literal, once unescaped, is
    // exactly the shell command, so running that command below also covers what osascript would
    // hand to the shell.
    EXPECT_EQ(shellCommand, manager.installShellCommand(temporary, awkwardServer));

    ASSERT_EQ(fakes.runShell(shellCommand), 0);
    const QString plist = manager.definitionPath();
    // Each inner list is one call's arguments. A path split at a space would appear here as extra
    // arguments, and a repeated call as a second list.
    EXPECT_EQ(fakes.calls("cp"), QList<QStringList>({{temporary, plist}}));
    EXPECT_EQ(fakes.calls("chmod"), QList<QStringList>({{"644", plist}}));
    EXPECT_EQ(fakes.calls("chown"), QList<QStringList>({{"root:wheel", plist}}));
    EXPECT_EQ(fakes.calls("launchctl"), QList<QStringList>({{"enable", "system/com.halvane.server"}}));
    EXPECT_EQ(fakes.calls("socketfilterfw"),
              QList<QStringList>({{"--add", awkwardServer}, {"--unblockapp", awkwardServer}}));
}

TEST(LaunchdServiceManager, InstallStepsStopAtTheFirstFailure) {
    FakeSystemPrograms fakes;
    const LaunchdServiceManager manager(fakes.dir() + "/root", fakes.programs());
    // The steps are joined by &&, so the failing chmod ends the chain and its exit code 1 becomes
    // that of the whole command. The cp before it has already run; the chown, launchctl and
    // firewall steps after it must not.
    fakes.setExitCode("chmod", 1);
    EXPECT_EQ(fakes.runShell(manager.installShellCommand(fakes.dir() + "/t.plist", "/A/Halvane Server")), 1);
    EXPECT_EQ(fakes.calls("cp").size(), 1);
    EXPECT_EQ(fakes.calls("chmod").size(), 1);
    EXPECT_TRUE(fakes.calls("chown").isEmpty());
    EXPECT_TRUE(fakes.calls("launchctl").isEmpty());
    EXPECT_TRUE(fakes.calls("socketfilterfw").isEmpty());
}
