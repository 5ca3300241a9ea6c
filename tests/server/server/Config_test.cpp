/*
 * Checks which port the daemon takes from its configuration file and what it logs on the way. A
 * table of file contents goes through loggedBy(), which runs loadPort() with a real logger in a
 * temporary home and returns the logged messages next to the port. Separate tests cover what a
 * table of texts cannot express: no home, a directory, a FIFO and a device in place of the file.
 * In each of them the port falls back to 8081, and the log tells an invalid file from an absent
 * one.
 */
#include "server/logging/Logger.h"
#include "server/server/Config.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/TempDir.h"

#include <fcntl.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using halvane::test::logMessages;
using halvane::test::TempDir;

namespace {

// One row of the table. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores and must be unique. Empty logLines demand silence, not merely the absence
// of a warning.
struct ConfigCase {
    std::string name;
    std::optional<std::string> file; // none: no configuration file
    int port;
    std::vector<std::string> logLines;
};

std::ostream& operator<<(std::ostream& out, const ConfigCase& c) {
    return out << c.name;
}

const std::string kInvalid = "⚠️ Invalid config file, using default port 8081";

class LoadPortTest : public testing::Test {
protected:
    // Logs into the temporary home, as the daemon would, with the console on /dev/null.
    std::vector<std::string> loggedBy(const logging::Environment& environment, int& port) {
        // The logger always gets the temporary home, while loadPort() gets the caller's
        // environment. A test can therefore take the home away from the one and still read the log
        // of the other.
        int console = ::open("/dev/null", O_WRONLY);
        {
            // The inner scope ends the logger before its console descriptor is closed and its file
            // is read.
            logging::Logger logger({dir.path().string(), ""}, console, console);
            logger.openLogFile();
            port = server::loadPort(logger, environment);
        }
        ::close(console);
        return logMessages(dir.read(".halvane/Halvane Server.log"));
    }

    TempDir dir;
};

class LoadPortFileTest : public LoadPortTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(LoadPortFileTest, ReadsThePortOrFallsBackToTheDefault) {
    if (GetParam().file)
        dir.write(".halvane/server_config.json", *GetParam().file);
    // No case expects 0, so a port that was never set shows up.
    int port = 0;
    auto lines = loggedBy({dir.path().string(), ""}, port);
    EXPECT_EQ(port, GetParam().port);
    EXPECT_EQ(lines, GetParam().logLines);
}

std::vector<std::string> loaded(int port) {
    return {"📋 Loaded port " + std::to_string(port) + " from config"};
}

// A port of the right type but out of range, or null, gives the default without a line: 70000 ends
// as 8081 in silence. A wrong type or unreadable JSON gives the default with the warning, as
// "9000" in quotes does. 18446744073709551616 is 2^64 and 9223372036854775808 is 2^63, one past
// the largest signed 64-bit value. TooLarge is valid JSON of 14 bytes followed by 71680 spaces, so
// only its size can make it invalid.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadPortFileTest,
    testing::Values(
        ConfigCase{"NoFile", std::nullopt, 8081, {}},
        ConfigCase{"Port", R"({"port": 9000})", 9000, loaded(9000)},
        ConfigCase{"KeyInAnyCase", R"({"Port": 9000})", 9000, loaded(9000)},
        ConfigCase{"UpperCaseKeyAndOtherMembers", R"({"name": "x", "PORT": 9001, "list": [1, {}]})", 9001,
                   loaded(9001)},
        ConfigCase{"LastMatchingKeyWins", R"({"port": 9001, "Port": 9002})", 9002, loaded(9002)},
        ConfigCase{"LowestPort", R"({"port": 1})", 1, loaded(1)},
        ConfigCase{"HighestPort", "{\"port\":65535}\n", 65535, loaded(65535)},
        ConfigCase{"Zero", R"({"port": 0})", 8081, {}},
        ConfigCase{"AboveRange", R"({"port": 70000})", 8081, {}},
        ConfigCase{"Negative", R"({"port": -5})", 8081, {}}, ConfigCase{"EmptyObject", "{}", 8081, {}},
        ConfigCase{"NullPort", R"({"port": null})", 8081, {}},
        ConfigCase{"StringPort", R"({"port": "9000"})", 8081, {kInvalid}},
        ConfigCase{"FractionalPort", R"({"port": 9000.0})", 8081, {kInvalid}},
        ConfigCase{"ExponentPort", R"({"port": 9e3})", 8081, {kInvalid}},
        ConfigCase{"BooleanPort", R"({"port": true})", 8081, {kInvalid}},
        ConfigCase{"PortBeyondSixtyFourBits", R"({"port": 18446744073709551616})", 8081, {kInvalid}},
        ConfigCase{"PortBeyondSignedRange", R"({"port": 9223372036854775808})", 8081, {kInvalid}},
        ConfigCase{"EmptyFile", "", 8081, {kInvalid}}, ConfigCase{"NotJson", "port=9000", 8081, {kInvalid}},
        ConfigCase{"NotAnObject", "[9000]", 8081, {kInvalid}},
        ConfigCase{"TrailingGarbage", R"({"port": 9000} x)", 8081, {kInvalid}},
        // 70,000 nested arrays before the port once overflowed the stack
        ConfigCase{"DeepNesting",
                   "{\"list\": " + std::string(70000, '[') + std::string(70000, ']') + ", \"port\": 9000}",
                   8081,
                   {kInvalid}},
        ConfigCase{"NestingWithinTheLimit",
                   "{\"list\": " + std::string(20, '[') + std::string(20, ']') +
                       ", \"port\": 9000, \"s\": \"[[[[\"}",
                   9000, loaded(9000)},
        ConfigCase{"TooLarge", R"({"port": 9000})" + std::string(70 * 1024, ' '), 8081, {kInvalid}}),
    [](const auto& info) { return info.param.name; });

// The file is present and valid, so 8081 instead of 9000 shows that it was not read.
TEST_F(LoadPortTest, WithoutHomeReadsNothing) {
    dir.write(".halvane/server_config.json", R"({"port": 9000})");
    int port = 0;
    EXPECT_TRUE(loggedBy({"", ""}, port).empty());
    EXPECT_EQ(port, 8081);
}

TEST_F(LoadPortTest, UnreadableFileIsLikeNoFile) {
    // This makes server_config.json itself a directory, which cannot be read as a file.
    std::filesystem::create_directories(dir.path() / ".halvane/server_config.json");
    int port = 0;
    EXPECT_TRUE(loggedBy({dir.path().string(), ""}, port).empty());
    EXPECT_EQ(port, 8081);
}

// A FIFO in place of the file once blocked the daemon in open() for good.
TEST_F(LoadPortTest, AFifoIsInvalidAndDoesNotBlock) {
    std::filesystem::create_directories(dir.path() / ".halvane");
    std::string fifo = (dir.path() / ".halvane/server_config.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    int port = 0;
    // Runs on another thread so that a blocked open() fails this test after five seconds instead
    // of hanging the whole run.
    auto lines = std::async(std::launch::async, [&] { return loggedBy({dir.path().string(), ""}, port); });
    if (lines.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // let the blocked reader go
        // The thread uses port and the fixture by reference, so it must end before the test
        // returns.
        lines.wait();
        FAIL() << "reading the config blocked on a FIFO";
    }
    // get() waits for the thread's result, so port may be read only after it.
    EXPECT_THAT(lines.get(), testing::ElementsAre(kInvalid));
    EXPECT_EQ(port, 8081);
}

// A link to a device once made the daemon read without end.
TEST_F(LoadPortTest, ALinkToADeviceIsInvalid) {
    std::filesystem::create_directories(dir.path() / ".halvane");
    // /dev/zero never reaches an end of file, so reading to the end would not return.
    ASSERT_EQ(::symlink("/dev/zero", (dir.path() / ".halvane/server_config.json").c_str()), 0);
    int port = 0;
    EXPECT_THAT(loggedBy({dir.path().string(), ""}, port), testing::ElementsAre(kInvalid));
    EXPECT_EQ(port, 8081);
}

} // namespace
