#include "server/logging/Logger.h"
#include "tests/server/support/LogLines.h"
#include "tests/server/support/TempDir.h"

#include <ctime>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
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
    ASSERT_EQ(line.size(), 20 + std::string("Listening on port 9000\n").size()) << line;
    EXPECT_TRUE(halvane::test::hasTimestamp(line)) << line;
    EXPECT_EQ(line.substr(19), " Listening on port 9000\n");
    EXPECT_EQ(dir.read("console.txt"), line);

    std::tm stamp{};
    ASSERT_NE(strptime(line.c_str(), "%Y/%m/%d %H:%M:%S", &stamp), nullptr);
    stamp.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&stamp), before)), 2.0) << "local time expected: " << line;
}

TEST_F(LoggerTest, FormatsArgumentsWhole) {
    auto logger = openLogger(homeOnly());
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
    openLogger(homeOnly())->log("first run");
    openLogger(homeOnly())->log("second run");
    EXPECT_THAT(logMessages(homeLog()), ElementsAre("first run", "second run"));
}

TEST_F(LoggerTest, WarnsAndKeepsLoggingToConsoleWhenTheFileCannotBeOpened) {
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
    logger->print("⚠️ Write error: broken pipe\n");
    EXPECT_EQ(dir.read("console.txt"), "⚠️ Write error: broken pipe\n");
    EXPECT_THAT(homeLog(), IsEmpty());
}

TEST_F(LoggerTest, LinesFromManyThreadsStayWhole) {
    auto logger = openLogger(homeOnly());
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                logger->log("[+] Device connected: thread %d (app v%d)", t, i);
        });
    for (auto& thread : threads)
        thread.join();

    auto messages = logMessages(homeLog());
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kLines));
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
