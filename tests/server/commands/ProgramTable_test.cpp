/*
 * Pins the exact programs and arguments that a ProgramTable names for shutdown, restart and sleep.
 * The macOS and Linux forms are compared entry by entry, forThisSystem() is checked against the
 * form the build platform calls for, and recordedBy() is checked to put a recorder in front of
 * each program. Nothing is run: the tests compare Program values only.
 */
#include "server/commands/ProgramTable.h"

#include <gtest/gtest.h>

using commands::Program;
using commands::ProgramTable;

namespace {

TEST(ProgramTableTest, MacOSFormIsTheSystemProgramsOfTheMac) {
    ProgramTable mac = ProgramTable::forMacOS();
    EXPECT_EQ(mac.shutdownAsRoot, (Program{"/sbin/halt", {"-q"}}));
    EXPECT_EQ(mac.shutdownAsUser, (Program{"osascript", {"-e", "tell app \"System Events\" to shut down"}}));
    EXPECT_EQ(mac.restartAsRoot, (Program{"/sbin/reboot", {}}));
    EXPECT_EQ(mac.restartAsUser, (Program{"osascript", {"-e", "tell app \"System Events\" to restart"}}));
    EXPECT_EQ(mac.sleep, (Program{"/usr/bin/pmset", {"sleepnow"}}));
}

TEST(ProgramTableTest, LinuxFormAsksSystemd) {
    ProgramTable linux = ProgramTable::forLinux();
    // On Linux the root and user entries hold the same command, unlike on macOS, so one
    // expectation covers both.
    for (const auto& shutdown : {linux.shutdownAsRoot, linux.shutdownAsUser})
        EXPECT_EQ(shutdown, (Program{"systemctl", {"poweroff"}}));
    for (const auto& restart : {linux.restartAsRoot, linux.restartAsUser})
        EXPECT_EQ(restart, (Program{"systemctl", {"reboot"}}));
    EXPECT_EQ(linux.sleep, (Program{"systemctl", {"suspend"}}));
}

TEST(ProgramTableTest, FormInForceFollowsTheSystem) {
#ifdef __APPLE__
    EXPECT_EQ(ProgramTable::forThisSystem(), ProgramTable::forMacOS());
#else
    EXPECT_EQ(ProgramTable::forThisSystem(), ProgramTable::forLinux());
#endif
}

TEST(ProgramTableTest, RecorderReceivesTheReplacedProgramAndItsArguments) {
    // The recorder becomes the program and the old program moves to the front of the arguments:
    // /sbin/halt with -q becomes /tmp/rec with /sbin/halt and -q.
    ProgramTable recorded = ProgramTable::forMacOS().recordedBy("/tmp/rec");
    EXPECT_EQ(recorded.shutdownAsRoot, (Program{"/tmp/rec", {"/sbin/halt", "-q"}}));
    EXPECT_EQ(recorded.shutdownAsUser,
              (Program{"/tmp/rec", {"osascript", "-e", "tell app \"System Events\" to shut down"}}));
    EXPECT_EQ(recorded.restartAsRoot, (Program{"/tmp/rec", {"/sbin/reboot"}}));
    EXPECT_EQ(recorded.restartAsUser,
              (Program{"/tmp/rec", {"osascript", "-e", "tell app \"System Events\" to restart"}}));
    EXPECT_EQ(recorded.sleep, (Program{"/tmp/rec", {"/usr/bin/pmset", "sleepnow"}}));
}

} // namespace
