/*
 * Checks the autostart entry against a temporary config folder: its path, its text, its removal,
 * and the error when it cannot be written. Real files are used, so exists() follows what add() and
 * remove() did on disk.
 */
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "tests/support/Async.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;

TEST(XdgAutostartGuiLoginItem, EntryStartsTheExecutableMinimized) {
    QTemporaryDir config;
    // Holds the characters that need escaping in Exec. In the file a quote, dollar or backtick
    // gets two backslashes before it, one backslash becomes four, and 100% becomes 100%%.
    const QString executable = "/opt/My \"Apps\" $HOME `x` 100% back\\slash/Halvane Desktop";
    XdgAutostartGuiLoginItem item(config.path(), executable);
    EXPECT_EQ(item.entryPath(), config.path() + "/autostart/halvane-desktop.desktop");
    EXPECT_FALSE(await(item.exists()));

    const Result<bool> added = await(item.add());
    ASSERT_TRUE(added.ok()) << added.reason().toStdString();
    EXPECT_TRUE(added.value());
    EXPECT_TRUE(await(item.exists()));
    QFile entry(item.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Halvane Desktop\n"));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/My \\\\\"Apps\\\\\" \\\\$HOME \\\\`x\\\\` 100%% "
                              "back\\\\\\\\slash/Halvane Desktop\" --minimized\n"))
        << text.toStdString();

    EXPECT_TRUE(await(item.remove()).ok());
    EXPECT_FALSE(await(item.exists()));
    EXPECT_TRUE(await(item.remove()).ok()); // nothing left to remove is no failure
}

TEST(XdgAutostartGuiLoginItem, UnwritableConfigFailsWithTheSystemsError) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    // The config path names a plain file, so no autostart folder can be made beneath it. The
    // failure must name that path and be marked as a system error.
    XdgAutostartGuiLoginItem item(dir.filePath("config"), "/usr/bin/halvane");
    const Result<bool> added = await(item.add());
    ASSERT_FALSE(added.ok());
    EXPECT_TRUE(added.reason().startsWith(dir.filePath("config"))) << added.reason().toStdString();
    EXPECT_TRUE(added.failure().systemError);
    EXPECT_FALSE(await(item.exists()));
}
