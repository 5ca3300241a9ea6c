/*
 * Round-trips quoted text through a real /bin/sh and compares the quoting functions' exact output
 * with expected literals. The round trip shows that the shell reads the text back unchanged, while
 * the literal checks pin the form chosen for it. AppleScript strings are checked by literal alone,
 * with no script run.
 */
#include "app/services/system/ShellQuoting.h"
#include "tests/support/QtPrinters.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Texts a path can hold that a shell or AppleScript would otherwise take for syntax.
const QString awkwardTexts[] = {
    "plain",
    "/Applications/Halvane Desktop.app",
    "it's",
    "''",
    "'\\''",
    "say \"hi\"",
    "back\\slash\\",
    "$HOME and ${PATH} and $(id) and `id`",
    "*.plist ? [a-z] ~user",
    "semi; colon && and || pipe | amp & <in >out",
    "new\nline and\ttab",
    "-rf",
    "Zoë 🎉",
    "",
};

// What /bin/sh makes of `word` as the single argument of printf.
QString throughShell(const QString& word) {
    QProcess shell;
    // The word follows a separate '%s' format, so printf copies backslashes and percent signs as
    // they are and does not take "-rf" for an option.
    shell.start("/bin/sh", {"-c", "printf '%s' " + word});
    EXPECT_TRUE(shell.waitForFinished(5000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput());
}

} // namespace

TEST(ShellQuoting, EveryCharacterStandsForItself) {
    for (const QString& text : awkwardTexts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(throughShell(shellQuoted(text)), text);
        // The shell joins adjacent quoted pieces into one word, so the extra empty pair adds no
        // characters.
        EXPECT_EQ(throughShell(shellProgram(text) + "''"), text);
    }
}

TEST(ShellQuoting, QuotesInTheSingleQuoteForm) {
    EXPECT_EQ(shellQuoted("a b"), "'a b'");
    // A single quote cannot stand inside single quotes: 'it' closes, \' supplies the quote, and
    // 's' opens again.
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(shellQuoted(""), "''");
}

TEST(ShellQuoting, ProgramNamesStayReadable) {
    EXPECT_EQ(shellProgram("cp"), "cp");
    EXPECT_EQ(shellProgram("/usr/libexec/ApplicationFirewall/socketfilterfw"),
              "/usr/libexec/ApplicationFirewall/socketfilterfw");
    EXPECT_EQ(shellProgram("/tmp/my fakes/cp"), "'/tmp/my fakes/cp'");
    EXPECT_EQ(shellProgram(""), "''");
}

TEST(ShellQuoting, AppleScriptStringEscapesBackslashAndDoubleQuote) {
    const std::pair<QString, QString> cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"it's $x", "\"it's $x\""},
        {"", "\"\""},
    };
    for (const auto& [text, literal] : cases)
        EXPECT_EQ(appleScriptString(text), literal);
}
