// Start, configuration, log file, signals and exit status of the recorder build of the daemon.
#include "tests/e2e/daemon_harness.h"
#include "tests/server/support/LogLines.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace halvane::e2e;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

// Holds a TCP port the way another program would, so the daemon cannot listen on it.
class PortHolder {
public:
    // On 127.0.0.1 with SO_REUSEPORT, so tests running side by side can all hold the same port.
    static PortHolder onLoopback(int port) { return PortHolder(AF_INET, port); }
    // The address stays all zeros, the IPv6 wildcard, which on Linux by default covers IPv4 too.
    static PortHolder onWildcard(int port) { return PortHolder(AF_INET6, port); }
    ~PortHolder() { ::close(_fd); }
    // The moved-from holder keeps -1, so its destructor does not release the port that the new one
    // holds.
    PortHolder(PortHolder&& other) noexcept
        : _fd(std::exchange(other._fd, -1)) {}

private:
    PortHolder(int family, int port) {
        _fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Both options must be set before bind. Linux lets sockets that all set SO_REUSEADDR share
        // a port while none of them listens, so it is the listen below that really makes the port
        // taken.
        int yes = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<uint16_t>(port));
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof *v4;
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<uint16_t>(port));
            length = sizeof *v6;
        }
        // When another program holds the port already, the daemon cannot listen on it either.
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) == 0)
            ::listen(_fd, 1);
    }
    int _fd;
};

// The number is repeated in the warning text below, so the two have to change together.
constexpr int kDefaultPort = 8081;
const std::string kInvalidConfig = "⚠️ Invalid config file, using default port 8081";

// The lines logged on the way to a successful start, in order. The line about the configuration
// comes before them and is left to the caller, since it depends on the file.
std::vector<std::string> startLines(int port) {
    return {"=== Halvane Server ===", "Listening on port " + std::to_string(port),
            "Waiting for connections..."};
}

// This is the complete standard error, line feed included; the tests compare it for equality, so
// any further output fails them.
std::string listenFailure(int port) {
    return "❌ Server error: failed to listen on 0.0.0.0:" + std::to_string(port) +
           ": Address already in use\n";
}

struct ConfigCase {
    std::string name;
    std::optional<std::string> file; // "PORT" is replaced by a free port; none: no file
    // The two flags are separate because a file can be readable and still give no usable port: 0
    // and 70000 fall back to the default without a warning, while text in place of the number also
    // logs one.
    bool usesFilePort;
    bool invalid;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name.
std::ostream& operator<<(std::ostream& out, const ConfigCase& c) {
    return out << c.name;
}

class DaemonConfigTest : public testing::TestWithParam<ConfigCase> {};

// The default port is held by this test, so a daemon that falls back to it fails to listen and
// says so, and nothing is exposed on 8081.
TEST_P(DaemonConfigTest, TakesThePortFromTheFileOrFallsBackTo8081) {
    const auto& c = GetParam();
    DaemonProcess daemon;
    int port = freePort();
    // For port 40123, {"port": PORT} becomes {"port": 40123}, and the quoted form becomes the text
    // "40123". The expression is case-sensitive, so the keys "port" and "Port" stay untouched.
    if (c.file)
        daemon.home().write(".halvane/server_config.json",
                            std::regex_replace(*c.file, std::regex("PORT"), std::to_string(port)));
    // Has to be held before the launch and until the daemon has exited, or the fallback cases
    // would find the port free.
    auto held = PortHolder::onLoopback(kDefaultPort);
    // launch instead of start, which would write a configuration of its own over the one under
    // test.
    daemon.launch();

    std::vector<std::string> expected;
    // The warning is expected first. In the fallback cases it is the only line the log may hold,
    // since the listen failure goes to standard error.
    if (c.invalid)
        expected.push_back(kInvalidConfig);
    if (c.usesFilePort) {
        ASSERT_TRUE(daemon.waitUntilListening()) << daemon.standardError();
        expected.push_back("📋 Loaded port " + std::to_string(port) + " from config");
        auto start = startLines(port);
        expected.insert(expected.end(), start.begin(), start.end());
        Client probe(port);
        probe.send("ZELK:2.2.0:status");
        EXPECT_EQ(probe.readUntilClosed(), "ZELK:online\n");
        expected.push_back("[STATUS] Check from 127.0.0.1");
        // The reply can arrive before the daemon has logged the check, so the comparison of the
        // whole log has to wait for this line.
        ASSERT_TRUE(daemon.waitForLogLine(expected.back()));
    } else {
        EXPECT_EQ(daemon.waitForExit(), 1);
        EXPECT_EQ(daemon.standardError(), listenFailure(kDefaultPort));
    }
    EXPECT_THAT(daemon.log(), ElementsAreArray(expected));
}

// The name of each case becomes the suffix of its test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Files, DaemonConfigTest,
                         testing::Values(ConfigCase{"Port", R"({"port": PORT})", true, false},
                                         ConfigCase{"KeyInAnyCase", R"({"Port": PORT, "theme": "dark"})",
                                                    true, false},
                                         ConfigCase{"NoFile", std::nullopt, false, false},
                                         ConfigCase{"Zero", R"({"port": 0})", false, false},
                                         ConfigCase{"AboveRange", R"({"port": 70000})", false, false},
                                         ConfigCase{"EmptyObject", "{}", false, false},
                                         ConfigCase{"PortAsText", R"({"port": "PORT"})", false, true},
                                         ConfigCase{"EmptyFile", "", false, true}),
                         [](const auto& info) { return info.param.name; });

// The daemon inherits the umask set here, which makes the expected modes independent of the
// caller's: 0777 without 022 is 0755, and 0666 without 022 is 0644.
TEST(DaemonLogTest, LinesCarryTheLocalTimeAndAlsoGoToStandardOutput) {
    ::umask(022);
    DaemonProcess daemon;
    daemon.start();
    Client probe(daemon.port());
    probe.send("ZELK:2.2.0:status");
    ASSERT_TRUE(probe.readUntilClosed());
    ASSERT_TRUE(daemon.waitForLogLine("[STATUS] Check from 127.0.0.1"));

    std::string text = daemon.logText();
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(halvane::test::hasTimestamp(line)) << line;
    // One line for the loaded port, three for the start and one for the status check.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(daemon.standardOutput(), text);

    struct stat info {};
    ASSERT_EQ(::stat((daemon.home() / ".halvane").c_str(), &info), 0);
    // st_mode also holds the file type, so the mask leaves just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((daemon.home() / ".halvane/Halvane Server.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(DaemonLogTest, ProgramDataHoldsTheLogFileInsteadOfHome) {
    DaemonProcess daemon;
    daemon.setEnvironment("PROGRAMDATA", daemon.home() / "programdata");
    daemon.start();

    // daemon.log() reads the file under HOME, so this one is read directly. The start was
    // recognised from the captured standard output.
    auto log = halvane::test::logMessages(daemon.home().read("programdata/Halvane/Halvane Server.log"));
    EXPECT_THAT(log, testing::Contains("Waiting for connections..."));
    EXPECT_THAT(log.front(), StartsWith("📋 Loaded port")) << "the configuration still comes from HOME";
    EXPECT_FALSE(std::filesystem::exists(daemon.home().path() / ".halvane/Halvane Server.log"));
}

TEST(DaemonLogTest, WithoutALogFileTheDaemonWarnsAndRunsOnStandardOutput) {
    DaemonProcess daemon;
    // A regular file in place of a directory makes creating the log beneath it fail even for root,
    // which missing permissions would not.
    daemon.home().write("blocker", "a file where the log directory would go");
    daemon.setEnvironment("PROGRAMDATA", daemon.home() / "blocker");
    daemon.start();
    Client probe(daemon.port());
    probe.send("ZELK:2.2.0:status");
    EXPECT_EQ(probe.readUntilClosed(), "ZELK:online\n");

    EXPECT_THAT(daemon.standardError(), StartsWith("⚠️ Could not open log file: "));
    // There is no log file for waitForLogLine to search, so the wait looks at the captured
    // standard output.
    ASSERT_TRUE(waitFor(
        [&] { return daemon.standardOutput().find("[STATUS] Check from 127.0.0.1") != std::string::npos; }));
}

TEST(DaemonLogTest, TwoRunsAppendToTheSameFile) {
    DaemonProcess daemon;
    daemon.start();
    {
        // The inner scope closes this connection before the test waits for the exit.
        Client app(daemon.port());
        app.send("ZELK:2.2.0:stop_server");
    }
    ASSERT_EQ(daemon.waitForExit(), 0);
    // start would delete the log and pick another port; launch keeps both, which is what lets the
    // second run append.
    daemon.launch();
    ASSERT_TRUE(daemon.waitUntilListening());

    std::vector<std::string> expected = {"📋 Loaded port " + std::to_string(daemon.port()) + " from config"};
    auto start = startLines(daemon.port());
    expected.insert(expected.end(), start.begin(), start.end());
    // Ten lines in all: four from the first start, two from the stop and the same four again.
    std::vector<std::string> twoRuns = expected;
    twoRuns.push_back("Stop requested via TCP");
    twoRuns.push_back("Stopping server...");
    twoRuns.insert(twoRuns.end(), expected.begin(), expected.end());
    EXPECT_THAT(daemon.log(), ElementsAreArray(twoRuns));
}

TEST(DaemonExitTest, PortInUseEndsWithStatusOneAndAnErrorOnStandardError) {
    DaemonProcess daemon;
    int port = freePort();
    // Taken before the launch. start would answer the failure by moving to another port, so the
    // test writes the file itself and uses launch.
    auto held = PortHolder::onWildcard(port);
    daemon.home().write(".halvane/server_config.json", "{\"port\": " + std::to_string(port) + "}");
    daemon.launch();

    EXPECT_EQ(daemon.waitForExit(), 1);
    EXPECT_EQ(daemon.standardError(), listenFailure(port));
    // The daemon reads its configuration before it tries to listen, so this line is there and none
    // of the start lines are.
    EXPECT_THAT(daemon.log(), ElementsAre("📋 Loaded port " + std::to_string(port) + " from config"));
}

struct SignalCase {
    std::string name;
    int signal;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) {
    return out << c.name;
}

class DaemonSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(DaemonSignalTest, StopsWithStatusZeroClosingEverySubscribedClient) {
    DaemonProcess daemon;
    daemon.start();
    std::vector<Client> phones;
    for (int i = 0; i < 3; ++i) {
        // Growing the vector moves the clients already in it, and their connections must survive
        // that.
        phones.emplace_back(daemon.port());
        phones.back().send("ZELK:2.2.0:subscribe");
        // Waiting for the reply makes sure that each phone is subscribed before the signal is
        // sent.
        ASSERT_EQ(phones.back().nextReply(), "ZELK:ok\n");
    }
    // A connection may be logged after its reply was sent. Waiting for all three lines makes the
    // later count of four, three connections plus the shutdown, dependable.
    ASSERT_TRUE(waitFor([&] { return daemon.logSinceStart().size() == 3; }));

    daemon.signal(GetParam().signal);
    EXPECT_EQ(daemon.waitForExit(), 0);
    // Only the close matters here; the data may be empty or hold heartbeats that came in
    // meanwhile.
    for (auto& phone : phones)
        EXPECT_TRUE(phone.readUntilClosed().has_value());
    auto log = daemon.logSinceStart();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), "Received shutdown signal, stopping server...");
}

INSTANTIATE_TEST_SUITE_P(Signals, DaemonSignalTest,
                         testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"Interrupt", SIGINT}),
                         [](const auto& info) { return info.param.name; });

TEST(DaemonExitTest, StandardOutputThatNobodyReadsAnyMoreDoesNotEndTheDaemon) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]); // every write to standard output fails with a broken pipe
    DaemonProcess daemon;
    // The child gets its own copy of the write end, so this one must stay open until start has
    // returned, and can be closed then. With nothing in the capture file, the start is recognised
    // from the log.
    daemon.setStdout(pipeFds[1]);
    daemon.start();
    ::close(pipeFds[1]);

    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:subscribe");
    EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
    // A heartbeat after the failed writes shows that the daemon is still serving, not merely
    // alive.
    EXPECT_TRUE(phone.waitForHeartbeats(1));
    EXPECT_TRUE(daemon.running());
    ASSERT_TRUE(daemon.waitForLogLine("[+] Device connected: 127.0.0.1 (app v2.2.0)")); // after the reply
    EXPECT_THAT(daemon.logSinceStart(), ElementsAre("[+] Device connected: 127.0.0.1 (app v2.2.0)"));
}

// Standard output a pipe nobody reads: the daemon once stopped answering after some 64 KB and
// ignored SIGTERM. It must go on serving, keep every line in its file and still stop.
TEST(DaemonExitTest, StandardOutputNobodyReadsHoldsNothingUp) {
    // The read end stays open until the end of the test: writes then fill the pipe instead of
    // failing, which sets this case apart from the broken pipe above.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    DaemonProcess daemon;
    daemon.setStdout(pipeFds[1]);
    daemon.start();
    ::close(pipeFds[1]);

    // About 150,000 bytes in total, against the 65,536 a Linux pipe holds by default.
    constexpr int kProbes = 1000; // each logs one line of some 150 bytes: more than a pipe holds
    const std::string word(100, 'w');
    for (int i = 0; i < kProbes; ++i) {
        Client probe(daemon.port());
        probe.send(word);
        // The probes run one after the other, each waiting for its answer, so a daemon stuck on
        // its output fails at the probe where it stops.
        ASSERT_EQ(probe.readUntilClosed(), "error:unknown_command") << "probe " << i;
    }
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitForExit(), 0);
    // The file has every line, or its count in a summary where the probes together went over
    // what all peers may make the daemon log in a second; the last summary comes before the end.
    auto log = daemon.logSinceStart();
    // Lines written out and lines summed up must add up to the number of probes: 940 single lines
    // and one summary of 60 give 1000.
    long accounted =
        std::count(log.begin(), log.end(), "[?] Unknown command \"" + word + "\" from 127.0.0.1");
    for (const std::string& line : log) {
        unsigned leftOut = 0;
        // sscanf returns 1 only for a line that starts with "[!] " and a number; other lines add
        // nothing.
        if (std::sscanf(line.c_str(), "[!] %u more log lines left out (over 100 a second from all devices)",
                        &leftOut) == 1)
            accounted += leftOut;
    }
    EXPECT_EQ(accounted, kProbes);
    EXPECT_EQ(log.back(), "Received shutdown signal, stopping server...");
    ::close(pipeFds[0]);
}

// Started detached, the daemon may find its standard output closed; the log file must not take
// its place and get every line twice.
TEST(DaemonExitTest, ClosedStandardOutputLeavesTheLogFileAlone) {
    DaemonProcess daemon;
    // A newly opened file gets the lowest free descriptor, so with standard output closed the log
    // file could itself become descriptor 1 and receive the console copy too.
    daemon.closeStandardOutput();
    daemon.start();
    Client probe(daemon.port());
    probe.send("ZELK:2.2.0:status");
    EXPECT_EQ(probe.readUntilClosed(), "ZELK:online\n");
    ASSERT_TRUE(daemon.waitForLogLine("[STATUS] Check from 127.0.0.1"));
    // The exact match proves that the line was written once; a second copy would fail it.
    EXPECT_THAT(daemon.logSinceStart(), ElementsAre("[STATUS] Check from 127.0.0.1"));
}

} // namespace
