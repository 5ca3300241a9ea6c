/*
 * Checks the desktop entry that starts the application at login: how its command is quoted, where
 * the file goes, which program it names and when it counts as switched on. The tests work on real
 * files below a temporary config folder, writing an entry either through the class or by hand and
 * then asking the class about it. Failures to write or remove must come back as results that carry
 * a system error.
 */
#include "platform/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// fails instead of stopping the test.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper; the
// calling test goes on.
void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

struct QuotingCase {
    const char* name;
    QString argument;
    QString quoted;
};

// googletest finds this by argument lookup and prints the short name in place of the raw bytes of
// the struct.
void PrintTo(const QuotingCase& c, std::ostream* out) {
    *out << c.name;
}

class ExecQuoting : public testing::TestWithParam<QuotingCase> {};

// What a reader of the Exec key gets back is the argument: it undoes the string escapes (\\ \n)
// first, then the quoting (\" \` \$ \\), and reads %% as %.
const QuotingCase quotingCases[] = {
    {"Space", "/opt/halvane/Halvane Desktop.app/Contents/MacOS/Halvane Desktop",
     R"("/opt/halvane/Halvane Desktop.app/Contents/MacOS/Halvane Desktop")"},
    {"DoubleQuote", R"(/home/ann/"new"/Halvane Desktop)", R"("/home/ann/\\"new\\"/Halvane Desktop")"},
    {"SingleQuote", "/home/o'neil/Halvane Desktop", R"("/home/o'neil/Halvane Desktop")"},
    {"Backtick", "/tmp/a`id`", R"("/tmp/a\\`id\\`")"},
    {"Dollar", "/tmp/$HOME", R"("/tmp/\\$HOME")"},
    {"Backslash", R"(/tmp/a\b)", R"("/tmp/a\\\\b")"},
    {"Percent", "/tmp/100%d", R"("/tmp/100%%d")"},
    {"Newline", "/tmp/a\nb", R"("/tmp/a\nb")"},
};

} // namespace

// Writing applies the two layers in the reverse order of reading. A single backslash becomes two
// through the quoting, then four through the string escapes; a dollar sign gets one backslash from
// the quoting, which then doubles. A newline needs no quoting, only the \n of the string escape.
TEST_P(ExecQuoting, QuotesAndEscapesOneArgument) {
    EXPECT_EQ(XdgAutostartEntry::execArgument(GetParam().argument), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(XdgAutostartEntry, ExecQuoting, testing::ValuesIn(quotingCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class AutostartEntry : public testing::Test {
protected:
    QTemporaryDir configHome;
    const QString executable = "/opt/halvane/it's \"Halvane Desktop\".app/Contents/MacOS/Halvane Desktop";
    // Built from the two members above, so it has to be declared after them.
    XdgAutostartEntry entry{configHome.path(), executable};
};

} // namespace

TEST_F(AutostartEntry, WritesAnEntryThatStartsTheApplicationHidden) {
    EXPECT_FALSE(entry.isEnabled());
    ASSERT_TRUE(entry.write().ok());

    EXPECT_EQ(entry.path(), configHome.filePath("autostart/halvane-desktop.desktop"));
    EXPECT_TRUE(entry.isEnabled());
    // The whole text is compared, so a changed key, order or line ending shows up here. The
    // executable's path holds a space, a single quote and double quotes, and the --minimized
    // switch stays outside the quoted argument.
    EXPECT_EQ(
        readFile(entry.path()),
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Halvane Desktop\n"
        "Comment=Shut down, restart or sleep this computer from your phone\n"
        R"(Exec="/opt/halvane/it's \\"Halvane Desktop\\".app/Contents/MacOS/Halvane Desktop" --minimized)"
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n");

    EXPECT_TRUE(entry.remove().ok());
    EXPECT_FALSE(QFile::exists(entry.path()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_TRUE(entry.remove().ok()); // no entry is fine
}

// An installed package starts its command on the PATH, a link into the bundle; a build, or a
// command that leads elsewhere, starts the executable itself.
TEST(XdgAutostartEntryProgram, TheInstalledCommandWhenItLeadsToTheExecutable) {
    QTemporaryDir root;
    const QString executable =
        root.filePath("opt/halvane/Halvane Desktop.app/Contents/MacOS/Halvane Desktop");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(executable).path()));
    // An empty file is enough: the choice of program depends on where the command leads, not on
    // what the file holds.
    QFile program(executable);
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    ASSERT_TRUE(QDir().mkpath(root.filePath("usr/bin")));
    const QString command = root.filePath("usr/bin/halvane-desktop");
    ASSERT_TRUE(QFile::link(executable, command));
    const QString elsewhere = root.filePath("usr/bin/other");
    // This link resolves, but to a folder and not to the executable, so it must be passed over
    // just like the missing command further down.
    ASSERT_TRUE(QFile::link(root.filePath("usr/bin"), elsewhere));

    const XdgAutostartEntry installed(root.filePath("config"), executable, "halvane-desktop", command);
    // The command's own path is kept, not the target of its link.
    EXPECT_EQ(installed.program(), command);
    ASSERT_TRUE(installed.write());
    EXPECT_TRUE(readFile(installed.path()).contains("Exec=\"" + command + "\" --minimized\n"));

    EXPECT_EQ(XdgAutostartEntry(root.filePath("config"), executable, "halvane-desktop", elsewhere).program(),
              executable);
    EXPECT_EQ(XdgAutostartEntry(root.filePath("config"), executable, "halvane-desktop",
                                root.filePath("usr/bin/none"))
                  .program(),
              executable);
    // The default command of this machine leads to no test file.
    EXPECT_EQ(XdgAutostartEntry(root.filePath("config"), executable).program(), executable);
}

TEST_F(AutostartEntry, SwitchesInTheEntryGroupTurnItOff) {
    // Spaces around the equals sign do not matter, and a Hidden key in another group, such as a
    // desktop action, does not count. With neither switch present the entry is on.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=x\nHidden = true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", true},
        {"[Desktop Entry]\nExec=x\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(entry.path(), c.text);
        EXPECT_EQ(entry.isEnabled(), c.enabled);
    }
}

TEST_F(AutostartEntry, WritingReplacesAnEntryTheUserSwitchedOff) {
    writeFile(entry.path(), "[Desktop Entry]\nExec=old\nHidden=true\n");
    // The file is written afresh, so the user's Hidden=true does not survive.
    ASSERT_TRUE(entry.write().ok());
    EXPECT_TRUE(entry.isEnabled());
}

TEST_F(AutostartEntry, FolderThatCannotBeMadeIsASystemError) {
    // A plain file under the name of the folder blocks its creation whatever rights the test runs
    // with.
    writeFile(configHome.filePath("autostart"), "a file where the folder belongs");
    const Result<void> written = entry.write();
    ASSERT_FALSE(written.ok()) << "written";
    EXPECT_NE(written.failure().systemError.value(), 0);
    // The reason starts with the path that failed, which here is the folder and not the entry in
    // it.
    EXPECT_TRUE(written.reason().startsWith(configHome.filePath("autostart")))
        << written.reason().toStdString();
}

TEST_F(AutostartEntry, EntryThatCannotBeRemovedIsASystemError) {
    // A folder where the entry belongs: even root cannot unlink it as a file.
    ASSERT_TRUE(QDir().mkpath(entry.path()));
    // The file inside keeps the folder from being removed as an empty one.
    writeFile(entry.path() + "/keep", "x");
    const Result<void> removed = entry.remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_NE(removed.failure().systemError.value(), 0);
    EXPECT_TRUE(removed.reason().startsWith(entry.path() + ": ")) << removed.reason().toStdString();
}

TEST(XdgAutostartEntryConfigHome, FollowsXdgConfigHomeWhenItIsAbsolute) {
    // The environment belongs to the whole process, so the value is kept here and put back at the
    // end for later tests.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/elsewhere");
    EXPECT_EQ(XdgAutostartEntry::defaultConfigHome(), "/tmp/elsewhere");
    // The XDG base directory rules tell programs to ignore a relative path, so the result is the
    // same as with the variable unset.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(XdgAutostartEntry::defaultConfigHome(), QDir::homePath() + "/.config");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartEntry::defaultConfigHome(), QDir::homePath() + "/.config");
    qputenv("XDG_CONFIG_HOME", saved);
}
