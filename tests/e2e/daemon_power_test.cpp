// Power commands reach the recorder that stands in for the power programs, and nothing real.
#include "server/commands/Commands.h"
#include "server/commands/ProgramTable.h"
#include "tests/e2e/daemon_harness.h"
#include "tests/server/support/Children.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace halvane::e2e;
using halvane::test::childrenOf;
using testing::UnorderedElementsAre;

namespace {

// Sends power commands to a running daemon and compares the programs it started with the expected
// ones, counting its child processes to see that none is doubled or left behind. Each test starts
// its own daemon and subscribes before the first command. The reply only shows that a command was
// accepted, so records and child counts are polled with `waitFor`. A table entry becomes one line
// to compare, with a space before each argument: `systemctl` with `poweroff` gives "systemctl
// poweroff".
std::string recorded(const commands::Program& program) {
    std::string line = program.name;
    for (const auto& arg : program.args)
        line += " " + arg;
    return line;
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

    // Shutdown and restart have separate entries for root and for other users, while sleep has one
    // for both. The choice is made in the test process, so it fits only a daemon running as the
    // same user.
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
        // Without this wait the next sleep could find the old program still running: it would be
        // answered but start nothing, and round 2 would wait in vain for its second record.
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
    // Must exist before the first command, or the first program could finish and a later command
    // would rightly start another.
    daemon.home().write("hold-power", ""); // the recorder waits while this file exists
    for (int i = 0; i < 5; ++i) {
        phone.send("ZELK:2.2.0:sleep");
        ASSERT_EQ(phone.nextReply(), "ZELK:ok\n"); // answered as always
    }
    // Five commands give one start and four notices. The text between the parentheses varies, so
    // only the two ends of the line are compared.
    auto notices = [&] {
        auto log = daemon.logSinceStart();
        return std::ranges::count_if(log, [](const std::string& line) {
            return line.starts_with("⏳ Sleep is already running (") && line.ends_with("), not started again");
        });
    };
    ASSERT_TRUE(waitFor([&] { return notices() == 4; })) << notices();
    EXPECT_EQ(childrenOf(daemon.pid(), ""), 1);
    // Released only after the child count is read, since the program may end at once. One record
    // from five commands shows that the repeats did not start programs of their own.
    std::filesystem::remove(daemon.home().path() / "hold-power");
    ASSERT_TRUE(waitFor([&] { return daemon.powerCommands().size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return childrenOf(daemon.pid(), "") == 0; }));
}

} // namespace
