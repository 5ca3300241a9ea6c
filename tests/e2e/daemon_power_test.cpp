// Power commands reach the recorder that stands in for the power programs, and nothing real.
#include "server/commands/Commands.h"
#include "server/commands/ProgramTable.h"
#include "tests/e2e/daemon_harness.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace halvane::e2e;
using testing::UnorderedElementsAre;

namespace {

std::string recorded(const commands::Program& program) {
    std::string line = program.name;
    for (const auto& arg : program.args)
        line += " " + arg;
    return line;
}

// The text of /proc/<pid>/stat, or nothing when the process is gone (reading a vanished
// process's file fails with ESRCH, which a stream reports by throwing).
std::string statOf(const std::filesystem::path& process) {
    std::string content;
    const int fd = ::open((process / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[512];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return content;
}

// Children of parent in the given states ("Z": zombies; "": any).
int childrenOf(pid_t parent, std::string_view states = "Z") {
    int children = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->path().filename().string()[0])))
            continue;
        const std::string content = statOf(entry->path());
        auto close = content.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos &&
            std::sscanf(content.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            (states.empty() || states.find(state) != std::string_view::npos))
            ++children;
    }
    return children;
}

TEST(DaemonPowerTest, EachCommandStartsItsProgramAfterTheReply) {
    DaemonProcess daemon;
    daemon.start();
    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
    for (auto command : {"shutdown", "restart", "sleep"}) {
        phone.send(std::string("ZELK:2.2.0:") + command);
        EXPECT_EQ(phone.nextReply(), "ZELK:ok\n");
    }

    auto table = commands::ProgramTable::forThisSystem();
    bool root = commands::isRoot();
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() >= 3; }));
    EXPECT_THAT(daemon.powerCommands(), // the programs run side by side, records come in any order
                UnorderedElementsAre(recorded(root ? table.shutdownAsRoot : table.shutdownAsUser),
                                     recorded(root ? table.restartAsRoot : table.restartAsUser),
                                     recorded(table.sleep)));
}

TEST(DaemonPowerTest, FinishedProgramsDoNotPileUpAsZombies) {
    DaemonProcess daemon;
    daemon.start();
    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
    constexpr std::size_t kCommands = 20;
    for (std::size_t i = 0; i < kCommands; ++i) {
        phone.send("ZELK:2.2.0:sleep");
        ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
        // one at a time: a command while the program still runs starts no second copy
        ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() == i + 1; }));
        ASSERT_TRUE(waitFor([&] { return childrenOf(daemon.pid(), "") == 0; }));
    }
    EXPECT_TRUE(waitFor([&] { return childrenOf(daemon.pid()) == 0; })) << childrenOf(daemon.pid());
}

TEST(DaemonPowerTest, ARepeatedCommandWhileItsProgramRunsStartsNoSecondCopy) {
    DaemonProcess daemon;
    daemon.start();
    Client phone(daemon.port());
    phone.send("ZELK:2.2.0:subscribe");
    ASSERT_EQ(phone.nextReply(), "ZELK:ok\n");
    daemon.home().write("hold-power", ""); // the recorder waits while this file exists
    for (int i = 0; i < 5; ++i) {
        phone.send("ZELK:2.2.0:sleep");
        ASSERT_EQ(phone.nextReply(), "ZELK:ok\n"); // answered as always
    }
    auto notices = [&] {
        auto log = daemon.logSinceStart();
        return std::ranges::count_if(log, [](const std::string& line) {
            return line.starts_with("⏳ Sleep is already running (") && line.ends_with("), not started again");
        });
    };
    ASSERT_TRUE(waitFor([&] { return notices() == 4; })) << notices();
    EXPECT_EQ(childrenOf(daemon.pid(), ""), 1);
    std::filesystem::remove(daemon.home().path() / "hold-power");
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return childrenOf(daemon.pid(), "") == 0; }));
}

} // namespace
