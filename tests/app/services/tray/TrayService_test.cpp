/*
 * Drives the tray service through a fake status item, which records the icon, tooltip and menu and
 * can simulate presses and clicks. Input on the fake becomes actions on the service's stream,
 * delivered later by the event loop, so tests wait before they read the spy. Changes of the server
 * flag or the labels go the other way and rebuild the fake's menu. The fixture has already run
 * init when a test body starts.
 */
#include "app/services/tray/TrayService.h"
#include "tests/support/Async.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeStatusItem;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

class TrayServiceTest : public testing::Test {
protected:
    // The members declared below are already constructed when this body runs, so init can use the
    // logger and the item.
    TrayServiceTest() { await(tray.init()); }

    // Separators are left out, as the id comparison concerns the clickable entries.
    QList<int> ids() const {
        QList<int> out;
        for (const auto& item : item.menu)
            if (item.kind == StatusMenuItem::Kind::normal)
                out << item.id;
        return out;
    }

    // The actions delivered so far, once the event loop has had its turn.
    QList<TrayAction> delivered(QSignalSpy& spy, int count) {
        // The count is a lower bound for the wait: actions beyond it are returned too, and after
        // two seconds the list may be shorter, which the caller's comparison then reports.
        spinUntil([&] { return spy.size() >= count; }, std::chrono::seconds(2));
        QList<TrayAction> out;
        for (const auto& args : spy)
            out << args.at(0).value<TrayAction>();
        return out;
    }

    RecordingLogger logger;
    FakeStatusItem item;
    TrayService tray{logger, item, "/bundle/Resources/assets/icons/app_icon_tray_mac.png"};
};

} // namespace

TEST_F(TrayServiceTest, InitSetsIconTooltipAndTheDefaultMenu) {
    EXPECT_EQ(logger.messages(), (QStringList{"🔍 Using tray icon: assets/icons/app_icon_tray_mac.png",
                                              "✅ TrayService initialized"}));
    EXPECT_EQ(logger.entries[0].tag, "TrayService");
    EXPECT_EQ(logger.entries[1].level, LogLevel::success);
    EXPECT_EQ(item.icon, "/bundle/Resources/assets/icons/app_icon_tray_mac.png");
    EXPECT_EQ(item.toolTip, "Halvane Desktop");
    EXPECT_EQ(item.labels(), (QStringList{"Open Halvane", "---", "Start Server", "---", "Exit"}));
    for (const auto& entry : item.menu)
        EXPECT_EQ(entry.enabled, entry.kind == StatusMenuItem::Kind::normal);
}

TEST_F(TrayServiceTest, TheServerFlagRebuildsOnlyOnChangeWithFreshIds) {
    const int builds = item.menuBuilds;
    // Taken before the rebuild, to show that no id of the old menu is used again in the new one.
    const QList<int> before = ids();
    tray.setServerRunning(false);
    EXPECT_EQ(item.menuBuilds, builds);
    tray.setServerRunning(true);
    EXPECT_EQ(item.menuBuilds, builds + 1);
    EXPECT_EQ(item.labels()[2], "Stop Server");
    for (int id : ids())
        EXPECT_FALSE(before.contains(id));
    tray.setServerRunning(true);
    EXPECT_EQ(item.menuBuilds, builds + 1);
}

TEST_F(TrayServiceTest, ClicksBecomeActionsAndTheRightButtonOpensTheMenu) {
    QSignalSpy spy(&tray, &TrayService::actionStream);
    item.pressLeft();
    ASSERT_TRUE(item.click("Start Server"));
    // The entry reads "Stop Server" only while the flag is set, so the flag must change between
    // these two clicks.
    tray.setServerRunning(true);
    ASSERT_TRUE(item.click("Stop Server"));
    ASSERT_TRUE(item.click("Open Halvane"));
    ASSERT_TRUE(item.click("Exit"));
    // Not delivered from inside the click.
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(delivered(spy, 5), (QList<TrayAction>{TrayAction::openWindow, TrayAction::startServer,
                                                    TrayAction::stopServer, TrayAction::openWindow, TrayAction::exit}));
    item.pressRight();
    EXPECT_EQ(item.menuPopUps, 1);
}

TEST_F(TrayServiceTest, AClickOnAnIdOfAnEarlierMenuDoesNothing) {
    QSignalSpy spy(&tray, &TrayService::actionStream);
    // Index 2 is the server entry: "Open Halvane" and a separator come before it.
    const int oldStart = item.menu[2].id;
    tray.setServerRunning(true);
    Q_EMIT item.menuItemClicked(oldStart);
    // Delivery is deferred, so a check made at once would pass even with an action waiting in the
    // queue.
    QTest::qWait(20);
    EXPECT_EQ(spy.size(), 0);
}

TEST_F(TrayServiceTest, NewLabelsRebuildTheMenu) {
    tray.updateLabels("Obrir", "Inicia", "Atura", "Surt");
    EXPECT_EQ(item.labels(), (QStringList{"Obrir", "---", "Inicia", "---", "Surt"}));
    // The new labels must outlast a later rebuild: the running server now shows the third text
    // given.
    tray.setServerRunning(true);
    EXPECT_EQ(item.labels()[2], "Atura");
}

TEST_F(TrayServiceTest, DisposeRemovesTheItemAndEndsTheStream) {
    QSignalSpy spy(&tray, &TrayService::actionStream);
    item.pressLeft(); // queued before dispose: not delivered after it
    await(tray.dispose());
    EXPECT_FALSE(item.shown);
    item.pressLeft();
    ASSERT_TRUE(item.click("Exit"));
    QTest::qWait(20);
    EXPECT_EQ(spy.size(), 0);
}
