/*
 * Checks reading, adding and removing a macOS login item through osascript, with a fake program in
 * its place. A test sets the fake's output or exit code, awaits one operation, then compares the
 * result and the exact arguments the fake recorded. Deleting the fake's file stands for a program
 * that cannot start. The path helper is static and needs no process.
 */
#include "app/services/autostart/SystemEventsGuiLoginItem.h"
#include "tests/support/Async.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>
#include <stdexcept>

using halvane::test::await;
using halvane::test::FakeSystemPrograms;

namespace {

class SystemEventsGuiLoginItemTest : public testing::Test {
protected:
    // Builds a new item for each operation, so whatever two operations share lies in the fakes and
    // not in the item.
    SystemEventsGuiLoginItem item(const QString& bundle) {
        SystemPrograms programs;
        programs.osascript = fakes.path("osascript");
        return SystemEventsGuiLoginItem(runner, bundle, programs);
    }

    FakeSystemPrograms fakes;
    QtProcessRunner runner;
};

} // namespace

// A match needs ".app/": a path that merely ends in ".app" gives an empty string. Of two nested
// bundles the inner one wins.
TEST(SystemEventsGuiLoginItemPaths, BundleIsTheLastAppFollowedBySlash) {
    EXPECT_EQ(
        SystemEventsGuiLoginItem::macOSAppBundlePath("/Applications/Halvane Desktop.app/Contents/MacOS/x"),
        "/Applications/Halvane Desktop.app");
    EXPECT_EQ(SystemEventsGuiLoginItem::macOSAppBundlePath("/a/One.app/Two.app/Contents/MacOS/x"),
              "/a/One.app/Two.app");
    EXPECT_EQ(SystemEventsGuiLoginItem::macOSAppBundlePath("/opt/halvane/halvane.app"), "");
    EXPECT_EQ(SystemEventsGuiLoginItem::macOSAppBundlePath("/usr/bin/halvane"), "");
}

TEST_F(SystemEventsGuiLoginItemTest, ExistsWhenSystemEventsListsTheName) {
    struct Case {
        QByteArray output;
        int exitCode;
        bool exists;
    };
    // The last row pairs exit code 1 with a listed name and still expects true, so the output
    // decides and not the exit code.
    const Case cases[] = {{"Dropbox, Halvane Desktop, Music\n", 0, true},
                          {"Dropbox, Music\n", 0, false},
                          {"", 0, false},
                          {"Halvane Desktop\n", 1, true}};
    for (const Case& c : cases) {
        fakes.setStdout("osascript", c.output);
        fakes.setExitCode("osascript", c.exitCode);
        EXPECT_EQ(await(item("/A.app").exists()), c.exists) << c.output.toStdString();
    }
    EXPECT_EQ(fakes.calls("osascript").first(),
              QStringList({"-e", "tell application \"System Events\" to get the name of every login item"}));

    // With no program to start, the answer is a plain false.
    QFile::remove(fakes.path("osascript"));
    EXPECT_FALSE(await(item("/A.app").exists()));
}

// Quotes and backslashes each gain a backslash inside the script's string, while the apostrophe
// and the spaces pass unchanged.
TEST_F(SystemEventsGuiLoginItemTest, AddsTheBundleHiddenAsAnAppleScriptString) {
    fakes.setExitCode("osascript", 1); // whatever it answers, it ran
    const Result<bool> added = await(item("/Users/x/My \"Apps\" \\ it's/Halvane Desktop.app").add());
    ASSERT_TRUE(added.ok()) << added.reason().toStdString();
    EXPECT_TRUE(added.value());
    EXPECT_EQ(fakes.calls("osascript"),
              QList<QStringList>(
                  {{"-e", "tell application \"System Events\" to make login item at end with "
                          "properties {path:\"/Users/x/My \\\"Apps\\\" \\\\ it's/Halvane Desktop.app\", "
                          "hidden:true}"}}));
}

// An empty bundle path is a success holding false, and osascript is not started.
TEST_F(SystemEventsGuiLoginItemTest, NothingToAddOutsideABundle) {
    const Result<bool> added = await(item("").add());
    ASSERT_TRUE(added.ok()) << added.reason().toStdString();
    EXPECT_FALSE(added.value());
    EXPECT_TRUE(fakes.calls("osascript").isEmpty());
}

TEST_F(SystemEventsGuiLoginItemTest, AddThatCannotRunFailsWithTheReason) {
    QFile::remove(fakes.path("osascript"));
    const Result<bool> added = await(item("/A.app").add());
    EXPECT_FALSE(added.ok());
    EXPECT_FALSE(added.reason().isEmpty());
}

TEST_F(SystemEventsGuiLoginItemTest, RemovesByName) {
    // As with adding, a nonzero exit code is no failure; only a program that cannot run is.
    fakes.setExitCode("osascript", 1);
    EXPECT_TRUE(await(item("/A.app").remove()).ok());
    EXPECT_EQ(fakes.calls("osascript"),
              QList<QStringList>(
                  {{"-e", "tell application \"System Events\" to delete login item \"Halvane Desktop\""}}));
    QFile::remove(fakes.path("osascript"));
    const Result<void> removed = await(item("/A.app").remove());
    EXPECT_FALSE(removed.ok());
    EXPECT_FALSE(removed.reason().isEmpty());
}
