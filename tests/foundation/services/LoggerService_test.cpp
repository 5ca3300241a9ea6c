/*
 * Pins the exact text of a log line, with its terminal colours, local timestamp, tag and level,
 * and the rule for when verbose output is asked for. Formatting, timestamps and the verbose rule
 * are static functions tested on given values; one test runs a logger whose lines go to a sink
 * that collects them.
 */
#include "foundation/services/LoggerService.h"

#include <QStringList>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Builds the time from local clock fields because the logger prints local time, so the expected
// text does not depend on the time zone of the machine.
std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s, int micros) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2025 is stored as 125 and 2.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime() find out whether daylight saving time applies on that date; a
    // fixed 0 or 1 could shift the hour.
    tm.tm_isdst = -1;
    // mktime() works in whole seconds, so the microseconds are added afterwards.
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(micros);
}

struct LineCase {
    LogLevel level;
    const char* colour;
    const char* name;
};

class LoggerLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LoggerLine, HasBoldColouredHeaderAndPlainMessage) {
    const auto c = GetParam();
    const auto when = localTime(2025, 3, 1, 14, 5, 9, 123456);
    const QString line =
        LoggerService::formatLine("🚀 Initializing services...", "StartupService", c.level, when);
    // Bold and colour open the header and a reset closes it before the message, so an error line
    // starts with "\x1b[1m\x1b[31m[" and its message is plain.
    const QString expected = QString("\x1b[1m\x1b[%1m[2025-03-01T14:05:09.123456][StartupService][%2]\x1b[0m "
                                     "🚀 Initializing services...\x1b[0m")
                                 .arg(c.colour, c.name);
    EXPECT_EQ(line, expected);
}

// The level name becomes the end of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(EveryLevel, LoggerLine,
                         ::testing::Values(LineCase{LogLevel::info, "34", "INFO"},
                                           LineCase{LogLevel::success, "32", "SUCCESS"},
                                           LineCase{LogLevel::warning, "33", "WARNING"},
                                           LineCase{LogLevel::error, "31", "ERROR"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoggerService, DefaultLevelIsInfoAndEmptyTagKeepsBrackets) {
    LoggerService logger;
    QStringList lines;
    logger.setSink([&](const QString& line) { lines << line; });
    logger.log("hello\nsecond line", "");
    // The line break stays inside a single sink call; a message is not split into several lines.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("\x1b[1m\x1b[34m["));
    // Here "][][" is the end of the timestamp, the empty tag and the start of the level.
    EXPECT_TRUE(lines[0].contains("][][INFO]\x1b[0m hello\nsecond line\x1b[0m"));
}

struct VerboseCase {
    const char* name;
    QStringList arguments;
    QString variable; // HALVANE_VERBOSE
    bool verbose;
};

class LoggerVerbose : public ::testing::TestWithParam<VerboseCase> {};

TEST_P(LoggerVerbose, OnlyTheSwitchOrTheVariableAskForTheLines) {
    const auto& c = GetParam();
    EXPECT_EQ(LoggerService::verboseRequested(c.arguments, c.variable), c.verbose);
}

// The switch must match exactly, in dashes and case, and "yes" is not accepted for the variable;
// the last case combines these near misses.
INSTANTIATE_TEST_SUITE_P(
    Starts, LoggerVerbose,
    ::testing::Values(VerboseCase{"Nothing", {}, "", false}, VerboseCase{"Switch", {"--verbose"}, "", true},
                      VerboseCase{"SwitchAmongOthers", {"--minimized", "--verbose"}, "", true},
                      VerboseCase{"VariableOne", {}, "1", true},
                      VerboseCase{"VariableTrue", {"--minimized"}, "true", true},
                      VerboseCase{"VariableZero", {}, "0", false},
                      VerboseCase{"VariableFalse", {}, "false", false},
                      VerboseCase{"OtherSpelling", {"-verbose", "--Verbose", "verbose"}, "yes", false}),
    [](const auto& info) { return std::string(info.param.name); });

// 42 microseconds must print as .000042, since .42 would read as 420000.
TEST(LoggerService, MicrosecondsAreZeroPadded) {
    EXPECT_EQ(LoggerService::localIsoTimestamp(localTime(2026, 12, 31, 23, 59, 58, 42)),
              "2026-12-31T23:59:58.000042");
}

} // namespace
