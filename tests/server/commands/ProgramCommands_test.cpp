/*
 * Checks the power commands without touching the machine's power: recorder scripts stand in for
 * the real programs and append their arguments to a file that the tests poll. One group walks the
 * macOS and Linux program tables row by row; the others cover lookup in PATH, programs that cannot
 * start, and children that run for a while. A hold file keeps scripts waiting, so a test can look
 * at the state while they run and then let them end.
 */
#include "server/commands/ProgramCommands.h"
#include "server/logging/Logger.h"
#include "tests/server/support/Children.h"
#include "tests/server/support/TempDir.h"

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using commands::ProgramCommands;
using commands::ProgramTable;
using halvane::test::TempDir;
using testing::IsEmpty;

namespace {

using namespace std::chrono_literals;

// Every program these tests start is a recorder script in a temporary directory: it appends its
// arguments, each in brackets, and where its standard descriptors lead.
class ProgramCommandsTest : public testing::Test {
protected:
    ProgramCommandsTest()
        : console(::open((dir / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644))
        , logger({"", ""}, console, console) {
        // Prints each argument in brackets, so that an argument with spaces stays recognizable as
        // one, then the three descriptor targets and the newline that completes the line.
        writeScript("record", "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf ' %s\\n' \"$fds\"");
    }
    ~ProgramCommandsTest() override { ::close(console); }

    void writeScript(const std::string& name, const std::string& body) {
        // The descriptors are read before the braces send standard output to calls.txt. The paths
        // use $$, which stays the script's own process even inside $( ), where standard output is
        // a pipe. So fd/1 shows what the script was started with.
        dir.write(name,
                  "#!/bin/sh\n"
                  "fds=\"$(readlink /proc/$$/fd/0) $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\"\n"
                  "{\n" +
                      body + "\n} >> '" + (dir / "calls.txt") + "'\n");
        ::chmod((dir / name).c_str(), 0755);
    }

    // Waits for the recorder to have written `count` whole lines (it writes one in pieces).
    std::vector<std::string> recordedCalls(std::size_t count) {
        // Polls for up to 30 seconds and returns what is there, even if that is fewer lines than
        // asked for or more, so callers check the size themselves.
        std::vector<std::string> lines;
        for (auto deadline = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < deadline;) {
            // The file is read from its start on each pass, so the lines of the last pass have to
            // go.
            lines.clear();
            const std::string text = dir.read("calls.txt");
            // Counts only text that ends in a newline: "[a] x\n[b" gives one line, and the
            // unfinished second one waits for a later pass.
            for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
                 start = end + 1)
                lines.push_back(text.substr(start, end - start));
            if (lines.size() >= count)
                break;
            std::this_thread::sleep_for(20ms);
        }
        return lines;
    }

    // Programs whose script starts with `held` wait while the test holds them.
    void holdPrograms() { dir.write("hold", ""); }
    void releasePrograms() { std::filesystem::remove(dir / "hold"); }

    // The order of these members matters: the console file is opened inside dir, held contains its
    // path, and the logger takes the console descriptor.
    TempDir dir;
    const std::string held = "while [ -e '" + (dir / "hold") + "' ]; do sleep 0.05; done\n";
    int console;
    logging::Logger logger;
};

// One expected start: the table, whether the caller is root, the command to call and the bracketed
// program and arguments that the recorder should write.
struct RowCase {
    std::string name;
    ProgramTable table;
    bool asRoot;
    void (ProgramCommands::*operation)();
    std::string recorded;
};

std::ostream& operator<<(std::ostream& out, const RowCase& c) {
    return out << c.name;
}

class ProgramRowTest : public ProgramCommandsTest, public testing::WithParamInterface<RowCase> {};

TEST_P(ProgramRowTest, StartsTheProgramOfTheRowWithItsArgumentsAndNullDescriptors) {
    // The recorder takes the place of the row's program and gets the program's name as its first
    // argument, which is why the expected text begins with, for example, [/sbin/halt].
    ProgramCommands power(GetParam().table.recordedBy(dir / "record"), logger, GetParam().asRoot);
    (power.*GetParam().operation)();

    auto calls = recordedCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // All three standard descriptors lead to /dev/null, so a started program cannot write into the
    // server's console or read its input.
    EXPECT_EQ(calls[0], GetParam().recorded + " /dev/null /dev/null /dev/null");
    EXPECT_THAT(dir.read("console.txt"), IsEmpty());
}

const ProgramTable kMac = ProgramTable::forMacOS();
const ProgramTable kLinux = ProgramTable::forLinux();

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramRowTest,
    testing::Values(
        RowCase{"MacShutdownAsRoot", kMac, true, &ProgramCommands::executeShutdown, "[/sbin/halt][-q]"},
        RowCase{"MacShutdownAsUser", kMac, false, &ProgramCommands::executeShutdown,
                "[osascript][-e][tell app \"System Events\" to shut down]"},
        RowCase{"MacRestartAsRoot", kMac, true, &ProgramCommands::executeRestart, "[/sbin/reboot]"},
        RowCase{"MacRestartAsUser", kMac, false, &ProgramCommands::executeRestart,
                "[osascript][-e][tell app \"System Events\" to restart]"},
        RowCase{"MacSleepAsRoot", kMac, true, &ProgramCommands::executeSleep, "[/usr/bin/pmset][sleepnow]"},
        RowCase{"MacSleepAsUser", kMac, false, &ProgramCommands::executeSleep, "[/usr/bin/pmset][sleepnow]"},
        RowCase{"LinuxShutdownAsUser", kLinux, false, &ProgramCommands::executeShutdown,
                "[systemctl][poweroff]"},
        RowCase{"LinuxRestartAsRoot", kLinux, true, &ProgramCommands::executeRestart, "[systemctl][reboot]"},
        RowCase{"LinuxSleepAsUser", kLinux, false, &ProgramCommands::executeSleep, "[systemctl][suspend]"}),
    [](const auto& info) { return info.param.name; });

// A table whose every row is the same program name, without a slash.
ProgramTable tableOf(const std::string& name) {
    commands::Program program{name, {"sleepnow"}};
    return {program, program, program, program, program};
}

// Sets PATH for one scope and puts the earlier value back when it ends, also when an assertion
// leaves the test early.
class PathVariable {
public:
    explicit PathVariable(const std::string& value)
        : _saved(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", value.c_str(), 1);
    }
    ~PathVariable() { ::setenv("PATH", _saved.c_str(), 1); }

private:
    std::string _saved;
};

TEST_F(ProgramCommandsTest, NameWithoutSlashIsLookedUpInPath) {
    std::filesystem::create_directory(dir.path() / "bin");
    // The copy has a name that exists in no other folder of this test, so finding it proves the
    // lookup went through PATH.
    std::filesystem::copy_file(dir.path() / "record", dir.path() / "bin/power-recorder");
    PathVariable path(dir / "bin");
    ProgramCommands(tableOf("power-recorder"), logger, false).executeSleep();
    auto calls = recordedCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // Only the arguments are compared. PATH now holds just this one folder, without the readlink
    // the script calls, so the descriptor part may be blank.
    EXPECT_THAT(calls[0], testing::StartsWith("[sleepnow] "));
}

TEST_F(ProgramCommandsTest, ProgramNotFoundIsReportedOnTheConsoleOnly) {
    // The folder named here is never created, so the lookup has nowhere to find the program.
    PathVariable path(dir / "empty");
    ProgramCommands(tableOf("halvane-missing-program"), logger, false).executeShutdown();
    // Read at once, without waiting: the failure has to be reported before the call returns.
    EXPECT_EQ(dir.read("console.txt"),
              "❌ Command failed: halvane-missing-program: No such file or directory\n");
}

TEST_F(ProgramCommandsTest, AbsolutePathThatIsNotExecutableIsReported) {
    // With no execute bit set, even root may not run the file, so the result does not depend on
    // who runs the tests.
    dir.write("not-executable", "#!/bin/sh\n");
    ::chmod((dir / "not-executable").c_str(), 0644);
    commands::Program program{dir / "not-executable", {}};
    ProgramCommands({program, program, program, program, program}, logger, true).executeRestart();
    EXPECT_EQ(dir.read("console.txt"),
              "❌ Command failed: " + (dir / "not-executable") + ": Permission denied\n");
}

// Counts children that have ended but that nobody has waited for yet, the state Z in /proc.
int zombieChildren() {
    return halvane::test::childrenOf(::getpid(), "Z");
}

// Linux keeps one folder in /proc/self/task for each thread of the process.
int threadCount() {
    int threads = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// Gives up silently after 30 seconds, so the caller has to check the condition again afterwards.
void waitUntil(const std::function<bool()>& done) {
    for (auto deadline = std::chrono::steady_clock::now() + 30s;
         !done() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(20ms);
}

TEST_F(ProgramCommandsTest, ReturnsBeforeTheProgramsEndAndReapsThemAfterwards) {
    // The hold has to be in place before the first start, or a script could finish before the
    // checks below.
    holdPrograms();
    writeScript("slow", held + "echo done");
    commands::Program slow{dir / "slow", {}};
    ProgramCommands power({slow, slow, slow, slow, slow}, logger, true);
    // Taken after power is built, so the one extra thread allowed below is one that the commands
    // themselves start.
    int threadsBefore = threadCount();
    power.executeSleep();
    power.executeShutdown();
    power.executeRestart();
    EXPECT_THAT(dir.read("calls.txt"), IsEmpty()) << "the caller does not wait for the program";
    EXPECT_LE(threadCount(), threadsBefore + 1) << "one reaper for all children, not a thread each";

    releasePrograms();
    ASSERT_EQ(recordedCalls(3).size(), 3u);
    // The scripts write their line shortly before they end, so the reaping may come a little after
    // the third line.
    waitUntil([] { return zombieChildren() == 0; });
    EXPECT_EQ(zombieChildren(), 0);
}

// Phones that repeat a command while a slow power program runs once piled up thousands of copies.
TEST_F(ProgramCommandsTest, StartsNoSecondCopyOfAnOperationStillRunning) {
    holdPrograms();
    writeScript("slow", held + "echo \"$1\"");
    ProgramTable table{{dir / "slow", {"shutdown"}},
                       {dir / "slow", {"shutdown"}},
                       {dir / "slow", {"restart"}},
                       {dir / "slow", {"restart"}},
                       {dir / "slow", {"sleep"}}};
    logging::Logger fileLogger({dir.path().string(), ""}, console, console);
    fileLogger.openLogFile();
    ProgramCommands power(table, fileLogger, true);
    // The first call starts the program and the three others find it running, which makes the
    // three notices counted below.
    for (int i = 0; i < 4; ++i)
        power.executeSleep();
    power.executeRestart(); // another operation is not held back

    releasePrograms();
    // Once every program started has ended, each has written its line.
    waitUntil([] { return halvane::test::childrenOf(::getpid(), "") == 0; });
    // No child is left, so a wrongly started extra copy would have its line here too. The two
    // programs ran side by side, so their order is open.
    EXPECT_THAT(recordedCalls(2), testing::UnorderedElementsAre("sleep", "restart"));
    auto log = dir.read(".halvane/Halvane Server.log");
    std::size_t notices = 0;
    for (auto at = log.find("Sleep is already running"); at != std::string::npos;
         at = log.find("Sleep is already running", at + 1))
        ++notices;
    EXPECT_EQ(notices, 3u) << log;

    waitUntil([] { return zombieChildren() == 0; });
    // With the first copy gone the same operation starts again, which adds the third line.
    power.executeSleep(); // ended: may run again
    EXPECT_EQ(recordedCalls(3).size(), 3u);
}

} // namespace
