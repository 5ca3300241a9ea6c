/*
 * Exercises the Logger through real files: the tests log into a temporary home and compare what
 * arrived in the log file, the console file and the error file. Beyond format and location, they
 * cover files and links that must be refused, moving a full file aside, output that blocks or
 * breaks off, ownership when running as root, and the shared budget for lines from peers. Lines
 * reach a file only after openLogFile(), so the helpers call it right after construction. The
 * clock and the change of owner are injected through LogFileOptions, which lets the tests set the
 * time and record the changes.
 */
#include "server/logging/Logger.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/TempDir.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using halvane::test::logMessages;
using halvane::test::TempDir;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

class LoggerTest : public testing::Test {
protected:
    // The umask is fixed so that the mode checks do not depend on the shell that started the
    // tests: 0644 and 0755 pass 022 unchanged. It applies to the whole process.
    void SetUp() override {
        ::umask(022);
        console = ::open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        errors = ::open((dir / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    void TearDown() override {
        ::close(console);
        ::close(errors);
    }

    std::unique_ptr<logging::Logger> openLogger(logging::Environment environment) {
        auto logger = std::make_unique<logging::Logger>(std::move(environment), console, errors);
        logger->openLogFile();
        return logger;
    }
    logging::Environment homeOnly() const { return {dir.path().string() + "/home", ""}; }
    std::string homeLog() const { return dir.read("home/.halvane/Halvane Server.log"); }

    TempDir dir;
    int console = -1;
    int errors = -1;
};

TEST_F(LoggerTest, WritesTimestampedLineToFileAndConsole) {
    auto logger = openLogger(homeOnly());
    std::time_t before = std::time(nullptr);
    logger->log("Listening on port %d", 9000);

    std::string line = homeLog();
    // The stamp takes 19 characters (YYYY/MM/DD HH:MM:SS) and a space makes 20, so substr(19)
    // below starts at that space.
    ASSERT_EQ(line.size(), 20 + std::string("Listening on port 9000\n").size()) << line;
    EXPECT_TRUE(halvane::test::hasTimestamp(line)) << line;
    EXPECT_EQ(line.substr(19), " Listening on port 9000\n");
    EXPECT_EQ(dir.read("console.txt"), line);

    std::tm stamp{};
    ASSERT_NE(strptime(line.c_str(), "%Y/%m/%d %H:%M:%S", &stamp), nullptr);
    // The value -1 lets mktime work out daylight saving time itself. With the 0 left by the
    // initializer, the result could be an hour off in summer.
    stamp.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&stamp), before)), 2.0) << "local time expected: " << line;
}

TEST_F(LoggerTest, FormatsArgumentsWhole) {
    auto logger = openLogger(homeOnly());
    // The explicit length of 7 keeps the zero byte and what follows it. The text also holds a line
    // break and a %s, and both have to come out as plain data.
    std::string networkText("a\0b\nc%s", 7);
    logger->log("[?] Unknown command \"%s\" from %s", networkText, "127.0.0.1");
    logger->log("⚠️ Accept error: %v", std::make_error_code(std::errc::too_many_files_open));
    logger->log("100%% %s", "done");

    EXPECT_THAT(
        logMessages(homeLog()),
        ElementsAre("[?] Unknown command \"" + networkText + "\" from 127.0.0.1",
                    "⚠️ Accept error: " + std::make_error_code(std::errc::too_many_files_open).message(),
                    "100% done"));
}

struct LogDirCase {
    std::string home;
    std::string programData;
    std::string expected;
};

class LogDirTest : public testing::TestWithParam<LogDirCase> {};

TEST_P(LogDirTest, FollowsProgramDataThenHome) {
    logging::Logger logger({GetParam().home, GetParam().programData});
    EXPECT_EQ(logger.getLogDir(), GetParam().expected);
}

// programData wins over home when both are set. The folder is Halvane under programData but
// .halvane under the home, and with neither the result is empty.
INSTANTIATE_TEST_SUITE_P(Environments, LogDirTest,
                         testing::Values(LogDirCase{"/home/ann", "", "/home/ann/.halvane"},
                                         LogDirCase{"/home/ann", "/srv/data", "/srv/data/Halvane"},
                                         LogDirCase{"", "/srv/data", "/srv/data/Halvane"},
                                         LogDirCase{"", "", ""}));

TEST_F(LoggerTest, CreatesMissingDirectoriesWithTheirModes) {
    auto logger = openLogger({"", dir.path().string() + "/a/b"});
    logger->log("x");

    struct stat info {};
    ASSERT_EQ(::stat((dir / "a/b/Halvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((dir / "a/b/Halvane/Halvane Server.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_THAT(logMessages(dir.read("a/b/Halvane/Halvane Server.log")), ElementsAre("x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "home")) << "the home directory is not used for the log";
}

TEST_F(LoggerTest, AppendsAcrossRuns) {
    // Each temporary logger is destroyed at the end of its statement, so the second one opens a
    // file that already has a line.
    openLogger(homeOnly())->log("first run");
    openLogger(homeOnly())->log("second run");
    EXPECT_THAT(logMessages(homeLog()), ElementsAre("first run", "second run"));
}

TEST_F(LoggerTest, WarnsAndKeepsLoggingToConsoleWhenTheFileCannotBeOpened) {
    // A plain file in the path makes creating the directory fail even for root, whom missing
    // permissions would not stop.
    dir.write("blocker", "a file where the directory should be");
    auto logger = openLogger({"", dir / "blocker"});
    logger->log("still here");

    EXPECT_THAT(dir.read("errors.txt"), StartsWith("⚠️ Could not open log file: "));
    EXPECT_THAT(dir.read("errors.txt"), HasSubstr("blocker/Halvane/Halvane Server.log"));
    EXPECT_THAT(logMessages(dir.read("console.txt")), ElementsAre("still here"));
}

TEST_F(LoggerTest, RefusesALinkPlantedInPlaceOfTheLogFile) {
    dir.write("target.txt", "precious\n");
    ASSERT_EQ(::mkdir((dir / "home").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "home/.halvane").c_str(), 0755), 0);
    // If the logger followed this link, its line would be appended to target.txt.
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "home/.halvane/Halvane Server.log").c_str()), 0);

    auto logger = openLogger(homeOnly());
    logger->log("[?] Unknown command \"anything\" from 192.168.1.20");

    EXPECT_EQ(dir.read("target.txt"), "precious\n");
    EXPECT_THAT(dir.read("errors.txt"), StartsWith("⚠️ Could not open log file: "));
    EXPECT_THAT(logMessages(dir.read("console.txt")),
                ElementsAre("[?] Unknown command \"anything\" from 192.168.1.20"));
}

TEST_F(LoggerTest, WithoutAnyDirectoryLogsToConsoleOnlyAndQuietly) {
    auto logger = openLogger({"", ""});
    logger->log("console only");
    EXPECT_THAT(dir.read("errors.txt"), IsEmpty());
    EXPECT_THAT(logMessages(dir.read("console.txt")), ElementsAre("console only"));
}

TEST_F(LoggerTest, PrintGoesToConsoleOnly) {
    auto logger = openLogger(homeOnly());
    // print() adds neither stamp nor line break and skips the log file, which is open all the
    // same.
    logger->print("⚠️ Write error: broken pipe\n");
    EXPECT_EQ(dir.read("console.txt"), "⚠️ Write error: broken pipe\n");
    EXPECT_THAT(homeLog(), IsEmpty());
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole) {
    auto logger = openLogger(homeOnly());
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while the threads run; the rest is shared
    // by reference.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                logger->log("[+] Device connected: thread %d (app v%d)", t, i);
        });
    for (auto& thread : threads)
        thread.join();

    auto messages = logMessages(homeLog());
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLines));
    // next[t] is the line number expected next from thread t. Lines of different threads may mix
    // freely, but those of one thread must run 0, 1, 2 up to 299, so a lost or doubled line shows
    // up too.
    std::vector<int> next(kThreads, 0);
    for (const auto& message : messages) {
        int thread = -1;
        int line = -1;
        ASSERT_EQ(std::sscanf(message.c_str(), "[+] Device connected: thread %d (app v%d)", &thread, &line),
                  2)
            << message;
        EXPECT_EQ(line, next[thread]++) << "lines of one thread keep their order";
    }
}

} // namespace

namespace {

// A logger over the temporary home with the options under test.
std::unique_ptr<logging::Logger> openWith(const logging::Environment& environment, int console, int errors,
                                          logging::LogFileOptions options) {
    auto logger = std::make_unique<logging::Logger>(environment, console, errors, std::move(options));
    logger->openLogFile();
    return logger;
}

TEST_F(LoggerTest, MovesAFullFileAsideAndStartsANewOne) {
    logging::LogFileOptions options;
    options.maxSize = 100; // a line here is 20 + 31 bytes: two fit, the third starts a new file
    auto logger = openWith(homeOnly(), console, errors, options);
    for (int i = 1; i <= 5; ++i)
        logger->log("line number %d of the test run", i);

    EXPECT_THAT(logMessages(dir.read("home/.halvane/Halvane Server.log.1")),
                ElementsAre("line number 3 of the test run", "line number 4 of the test run"));
    EXPECT_THAT(logMessages(homeLog()), ElementsAre("line number 5 of the test run"));
    EXPECT_EQ(logMessages(dir.read("console.txt")).size(), 5u);
}

TEST_F(LoggerTest, RefusesALogFileWithASecondLink) {
    dir.write("target.txt", "precious\n");
    std::filesystem::create_directories(dir / "home/.halvane");
    // A hard link is a regular file that no symlink check notices; only its link count of 2 gives
    // it away.
    ASSERT_EQ(::link((dir / "target.txt").c_str(), (dir / "home/.halvane/Halvane Server.log").c_str()), 0);

    auto logger = openLogger(homeOnly());
    logger->log("[?] Unknown command \"anything\" from 192.168.1.20");

    EXPECT_EQ(dir.read("target.txt"), "precious\n");
    EXPECT_THAT(dir.read("errors.txt"), HasSubstr("more than one link"));
}

TEST_F(LoggerTest, RefusesALinkPlantedInPlaceOfTheLogDirectory) {
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directories(dir / "home");
    // Here the directory is the link. Following it would create the log in elsewhere, which has to
    // stay empty.
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "home/.halvane").c_str()), 0);

    auto logger = openLogger(homeOnly());
    logger->log("still logged to the console");

    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    EXPECT_THAT(dir.read("errors.txt"), StartsWith("⚠️ Could not open log file: "));
    EXPECT_THAT(logMessages(dir.read("console.txt")), ElementsAre("still logged to the console"));
}

TEST_F(LoggerTest, RefusesAFifoInPlaceOfTheLogFile) {
    std::filesystem::create_directories(dir / "home/.halvane");
    ASSERT_EQ(::mkfifo((dir / "home/.halvane/Halvane Server.log").c_str(), 0644), 0);
    // With a reader present, opening the FIFO for writing would succeed, so the refusal must come
    // from the file type. O_NONBLOCK lets this open return without a writer.
    int reader = ::open((dir / "home/.halvane/Halvane Server.log").c_str(), O_RDONLY | O_NONBLOCK);

    auto logger = openLogger(homeOnly());
    logger->log("not into the fifo");

    char byte;
    // The read gives 0 when no writer has the FIFO open and -1 when one does but wrote nothing; 1
    // would mean the line went in.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    EXPECT_THAT(dir.read("errors.txt"), HasSubstr("not a regular file"));
    ::close(reader);
}

// Standard output a pipe that nobody reads: logging goes on, the file keeps every line.
TEST_F(LoggerTest, ABlockedStandardOutputHoldsNothingUp) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    constexpr int kLines = 5000; // some 400 KB, far more than a pipe holds
    {
        auto logger = openWith(homeOnly(), pipeFds[1], errors, {});
        // Logging runs in another thread so that a blocked writer shows up as a timeout after 10
        // seconds. A line here is 81 bytes, so 5000 of them make 405,000.
        auto done = std::async(std::launch::async, [&] {
            for (int i = 0; i < kLines; ++i)
                logger->log("[?] Unknown command \"%s\" from 192.168.1.20", std::string(20, 'x'));
        });
        bool finished = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!finished) { // let the stuck writer go before failing
            ::close(pipeFds[0]);
            pipeFds[0] = -1;
        }
        // The writer uses logger by reference, so it must have ended before this scope does. With
        // the pipe still full and open this wait could last forever, hence the close above.
        done.wait();
        ASSERT_TRUE(finished) << "logging stopped behind a full standard output";
    }
    EXPECT_EQ(logMessages(homeLog()).size(), static_cast<std::size_t>(kLines));
    // what reached the pipe is whole lines
    std::string piped(1 << 20, '\0');
    ssize_t n = ::read(pipeFds[0], piped.data(), piped.size());
    ASSERT_GT(n, 0);
    piped.resize(static_cast<std::size_t>(n));
    for (const auto& message : logMessages(piped))
        EXPECT_EQ(message, "[?] Unknown command \"" + std::string(20, 'x') + "\" from 192.168.1.20");
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// A write that gives up inside a line (here: the file size limit of the process, as with a full
// disk) must not glue the next line to the broken one.
TEST_F(LoggerTest, KeepsLineBoundariesAfterAWriteGivesUpHalfWay) {
    auto logger = openLogger(homeOnly());
    logger->log("first line");
    auto size = std::filesystem::file_size(dir / "home/.halvane/Halvane Server.log");

    // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
    // EFBIG instead, and the logger gets to deal with it.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit tight = limit;
    tight.rlim_cur = size + 30; // the next line stops half-way
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // Of the 30 bytes left, the stamp and its space take 20, so the file has room only for "second
    // lin".
    logger->log("second line, cut off somewhere in the middle");
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previous);
    logger->log("third line");

    std::string text = homeLog();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    auto messages = logMessages(text);
    // The cut line counts as a message of its own. Its text is not checked, only that its
    // neighbours are whole.
    ASSERT_EQ(messages.size(), 3u) << text;
    EXPECT_EQ(messages[0], "first line");
    EXPECT_EQ(messages[2], "third line") << text;
}

class LoggerOwnerTest : public LoggerTest {
protected:
    // A home that belongs to another user; the changes of owner are recorded, not made.
    logging::LogFileOptions options(bool asRoot) {
        logging::LogFileOptions options;
        options.asRoot = asRoot;
        // The descriptor tells whether a directory or a file changes hands; returning 0 reports
        // success to the logger, as fchown would.
        options.changeOwner = [this](int fd, uid_t uid, gid_t gid) {
            struct stat info {};
            ::fstat(fd, &info);
            changes.push_back({S_ISDIR(info.st_mode) ? 'd' : 'f', uid, gid});
            return 0;
        };
        return options;
    }
    void SetUp() override {
        LoggerTest::SetUp();
        std::filesystem::create_directories(dir / "home");
        // Giving a directory to another user needs root, so these tests fail here without it. A
        // failed assertion in SetUp also keeps the test body from running.
        ASSERT_EQ(::chown((dir / "home").c_str(), kUser, kGroup), 0);
    }

    static constexpr uid_t kUser = 4321;
    static constexpr gid_t kGroup = 4322;
    struct Change {
        char kind;
        uid_t uid;
        gid_t gid;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;
};

TEST_F(LoggerOwnerTest, AsRootHandsWhatItCreatesInTheHomeToItsOwner) {
    auto logger = openWith(homeOnly(), console, errors, options(true));
    logger->log("x");
    // The home exists already and is not touched. The new .halvane directory comes first, then the
    // log file in it.
    EXPECT_EQ(changes, (std::vector<Change>{{'d', kUser, kGroup}, {'f', kUser, kGroup}}));
}

TEST_F(LoggerOwnerTest, AsRootLeavesWhatAlreadyExistedAlone) {
    // The first run, without asRoot, creates the directory and the file, so the second has nothing
    // of its own to hand over.
    openWith(homeOnly(), console, errors, options(false))->log("made by an ordinary run");
    auto logger = openWith(homeOnly(), console, errors, options(true));
    logger->log("x");
    EXPECT_THAT(changes, IsEmpty());
    EXPECT_THAT(logMessages(homeLog()), ElementsAre("made by an ordinary run", "x"));
}

TEST_F(LoggerOwnerTest, AnOrdinaryUserChangesNoOwner) {
    openWith(homeOnly(), console, errors, options(false))->log("x");
    EXPECT_THAT(changes, IsEmpty());
}

TEST_F(LoggerOwnerTest, ProgramDataIsNotTheHomeOwners) {
    // The home is set too, but the log goes to data, which takes precedence. What is created there
    // is not given to the home's owner, even with asRoot.
    openWith({dir.path().string() + "/home", dir.path().string() + "/data"}, console, errors, options(true))
        ->log("x");
    EXPECT_THAT(changes, IsEmpty());
}

// The log file in the home belongs to its owner (after a root run handed it over): still taken.
TEST_F(LoggerOwnerTest, TakesAFileOwnedByTheHomesOwner) {
    std::filesystem::create_directories(dir / "home/.halvane");
    dir.write("home/.halvane/Halvane Server.log", "");
    ASSERT_EQ(::chown((dir / "home/.halvane/Halvane Server.log").c_str(), kUser, kGroup), 0);
    openWith(homeOnly(), console, errors, options(true))->log("x");
    EXPECT_THAT(logMessages(homeLog()), ElementsAre("x"));
}

TEST_F(LoggerOwnerTest, RefusesAFileOwnedBySomeoneElse) {
    std::filesystem::create_directories(dir / "home/.halvane");
    dir.write("home/.halvane/Halvane Server.log", "");
    // kUser + 1 is 4322, not the owner of the home. Running with asRoot must not make the logger
    // accept the file.
    ASSERT_EQ(::chown((dir / "home/.halvane/Halvane Server.log").c_str(), kUser + 1, kGroup), 0);
    openWith(homeOnly(), console, errors, options(true))->log("x");
    EXPECT_THAT(homeLog(), IsEmpty());
    EXPECT_THAT(dir.read("errors.txt"), HasSubstr("belongs to another user"));
}

} // namespace

// Two thousand phones each within their own budget once made the log grow by 670 KB a second.
TEST_F(LoggerTest, PeersTogetherLogAtMostAHundredLinesASecondAndASummaryOfTheRest) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    logging::LogFileOptions options;
    // The logger reads the time through this reference, so changing now moves its clock without
    // sleeping.
    options.now = [&now] {
        return now;
    };
    logging::Logger logger(homeOnly(), console, errors, options);
    logger.openLogFile();

    for (int i = 0; i < 250; ++i)
        logger.logPeerLine("[?] Unknown command \"x\" from 10.0.0." + std::to_string(i));
    logger.logMessage("Stop requested via TCP"); // the server's own lines are not budgeted
    // This goes past the end of the one-second window, so the next peer line opens a new one with
    // a full budget.
    now += std::chrono::milliseconds(1500);
    logger.logPeerLine("[+] Device connected: 10.0.0.1 (app v2.2.0)");
    for (int i = 0; i < 120; ++i)
        logger.logPeerLine("[?] Unknown command \"y\" from 10.0.0.2");
    logger.close();

    const std::vector<std::string> lines = logMessages(homeLog());
    // First window: 250 peer lines, 100 written, 150 left out. Then come the server's own line and
    // the summary. Second window: 1 + 120 peer lines, 100 written, 21 left out, then the closing
    // summary, 203 lines in all. The summaries use up no budget.
    ASSERT_EQ(lines.size(), 100u + 1 + 1 + 100 + 1);
    EXPECT_EQ(lines[0], "[?] Unknown command \"x\" from 10.0.0.0");
    EXPECT_EQ(lines[99], "[?] Unknown command \"x\" from 10.0.0.99");
    EXPECT_EQ(lines[100], "Stop requested via TCP");
    // The summary comes with the first line of the next second, before it.
    EXPECT_EQ(lines[101], "[!] 150 more log lines left out (over 100 a second from all devices)");
    EXPECT_EQ(lines[102], "[+] Device connected: 10.0.0.1 (app v2.2.0)");
    // Closing sums up what the last second left out.
    EXPECT_EQ(lines.back(), "[!] 21 more log lines left out (over 100 a second from all devices)");
}
