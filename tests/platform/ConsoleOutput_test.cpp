/*
 * Checks the text form of lists and that a printed line gets to standard output at once.
 */
#include "platform/ConsoleOutput.h"

#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(ConsoleOutputTest, ListsPrintBracketedAndCommaSeparated) {
    EXPECT_EQ(console::listText({}), "[]");
    EXPECT_EQ(console::listText({"--minimized"}), "[--minimized]");
    EXPECT_EQ(console::listText({"a", "b c"}), "[a, b c]");
}

TEST(ConsoleOutputTest, ALineIsOnStandardOutputAsSoonAsItIsPrinted) {
    QTemporaryFile capture;
    ASSERT_TRUE(capture.open());
    // Empties the stdio buffer first, or earlier output could land in the capture file.
    std::fflush(stdout);
    // Keeps the real output so it can be put back after the capture.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    console::printLine(QStringLiteral("🚀 Start minimized: true"));
    // Read before restoring: the line must not wait in a buffer.
    QFile reader(capture.fileName());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    const QByteArray written = reader.readAll();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(QString::fromUtf8(written), "🚀 Start minimized: true\n");
}
