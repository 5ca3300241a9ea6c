/*
 * Checks the tray item through the Qt objects it wraps, with no click from a desktop. setMenu()
 * turns the items into actions that report their ids, and the tray icon's activation becomes the
 * item's own signals. setIcon() loads a picture from a resource or a file.
 */
#include "platform/QtStatusItem.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(QtStatusItemTest, BuildsTheMenuWithIdsAndSeparators) {
    QtStatusItem item;
    QList<int> clicked;
    QObject::connect(&item, &StatusItem::menuItemClicked, [&](int id) { clicked << id; });
    item.setMenu({StatusMenuItem::item(7, "Open Halvane"), StatusMenuItem::separator(),
                  StatusMenuItem::item(8, "Start Server"), StatusMenuItem::separator(),
                  StatusMenuItem::item(9, "Exit")});

    const QList<QAction*> actions = item.menu().actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "Open Halvane");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_EQ(actions[4]->text(), "Exit");
    // The fifth action before the third: 9, 8 shows that an action reports its own id, whatever
    // its position.
    actions[4]->trigger();
    actions[2]->trigger();
    EXPECT_EQ(clicked, (QList<int>{9, 8}));

    // Replaces the old menu instead of adding to it. A click reported twice would show below as an
    // extra 10.
    item.setMenu({StatusMenuItem::item(10, "Stop Server")});
    ASSERT_EQ(item.menu().actions().size(), 1);
    item.menu().actions()[0]->trigger();
    EXPECT_EQ(clicked, (QList<int>{9, 8, 10}));
}

TEST(QtStatusItemTest, LeftAndRightClicksBecomeTheirEvents) {
    QtStatusItem item;
    QStringList events;
    QObject::connect(&item, &StatusItem::leftMouseDown, [&] { events << "left"; });
    QObject::connect(&item, &StatusItem::rightMouseDown, [&] { events << "right"; });
    // Emitting the tray icon's own signal takes the place of a click. The middle click has no
    // event here, so the list stays at two.
    Q_EMIT item.trayIcon().activated(QSystemTrayIcon::Trigger);
    Q_EMIT item.trayIcon().activated(QSystemTrayIcon::Context);
    Q_EMIT item.trayIcon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(events, (QStringList{"left", "right"}));
}

TEST(QtStatusItemTest, IconAndToolTip) {
    QtStatusItem item;
    item.setIcon(QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png"));
    item.setToolTip("Halvane Desktop");
    EXPECT_EQ(item.trayIcon().toolTip(), "Halvane Desktop");
    EXPECT_FALSE(item.trayIcon().icon().isNull());
    // Shown whether or not a tray is there yet: Qt docks it once one appears.
    EXPECT_TRUE(item.trayIcon().isVisible());
    item.remove();
    EXPECT_FALSE(item.trayIcon().isVisible());
}

// The picture is read by the format its name gives, and by its contents when the name gives none.
TEST(QtStatusItemTest, IconIsReadWithAndWithoutASuffix) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source =
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png");
    // Same bytes under both names, so only the suffix differs.
    for (const QString& name : {QStringLiteral("tray.png"), QStringLiteral("tray")}) {
        const QString file = dir.filePath(name);
        ASSERT_TRUE(QFile::copy(source, file));
        QtStatusItem item;
        item.setIcon(file);
        const QList<QSize> sizes = item.trayIcon().icon().availableSizes();
        // An icon whose picture could not be read has no sizes, so the count is checked before
        // sizes[0] is used.
        ASSERT_EQ(sizes.size(), 1) << name.toStdString();
        EXPECT_EQ(sizes[0], QImage(source).size()) << name.toStdString();
    }
}
