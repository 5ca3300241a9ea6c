/*
 * Feeds a log drawer whole lists of entries, oldest first, and reads back the rows it shows,
 * newest first. The fixture gives each test a fresh, visible drawer in the light theme and counts
 * presses of its clear button. Small helpers derive an entry's time and text from numbers, so a
 * log can be written as numbers and compared as strings. Beyond the texts, the tests look at the
 * scroll position, the identity of row widgets across updates, their geometry and their colours.
 * Tests that read geometry first let the event loop run for a moment.
 */
#include "app/presentation/logs/LogEntryWidget.h"
#include "app/presentation/logs/LogsDrawer.h"
#include "foundation/controls/ZaqOutlinedButton.h"
#include "foundation/theme/AppTheme.h"
#include "tests/support/Async.h"
#include "tests/support/PrefixTranslator.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using halvane::test::PrefixTranslator;
using halvane::test::spinUntil;

namespace {

// Counts from a fixed point, 20000 days after the clock's epoch, so times are the same on each
// run. The same arguments give an equal entry, and at(75, ...) lies one minute and 15 seconds past
// that point.
LogEntry at(int second, QString message) {
    return LogEntry(
        LogEntry::Clock::time_point(std::chrono::hours(24 * 20000) + std::chrono::seconds(second)),
        std::move(message));
}

// numbered(100, 1) gives entries 1 to 100. Set after numbered(100), which gives 0 to 99, it looks
// like a full log that lost its oldest entry and took a new one.
QList<LogEntry> numbered(int count, int first = 0) {
    QList<LogEntry> entries;
    for (int i = first; i < first + count; ++i)
        entries.append(at(i, QString("entry %1").arg(i)));
    return entries;
}

// Follows the order of entryWidgets(), not positions on screen; the stacking is checked by
// geometry in a later test.
QStringList messagesShown(const LogsDrawer& drawer) {
    QStringList result;
    for (LogEntryWidget* row : drawer.entryWidgets())
        result.append(row->messageText());
    return result;
}

class LogsDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The theme belongs to the whole application, so it is set again in TearDown for the tests
        // that follow.
        AppTheme::apply(AppTheme::lightTheme());
        drawer = std::make_unique<LogsDrawer>([this] { ++clears; });
        drawer->resize(370, 515);
        drawer->show();
        // A fatal failure here makes gtest skip the test body, so no test reads a drawer that
        // never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(drawer.get()));
    }
    void TearDown() override { AppTheme::apply(AppTheme::lightTheme()); }

    std::unique_ptr<LogsDrawer> drawer;
    int clears = 0;
};

TEST_F(LogsDrawerTest, ShowsTheNewestFirstWithDividersBetween) {
    drawer->setEntries({at(1, "A"), at(2, "B"), at(3, "C")});
    EXPECT_EQ(messagesShown(*drawer), (QStringList{"C", "B", "A"}));
    const QList<LogEntryWidget*> rows = drawer->entryWidgets();
    ASSERT_EQ(rows.size(), 3);
    // Dividers lie between rows only: three rows have two, and the bottom row has none.
    EXPECT_TRUE(rows[0]->hasDividerBelow());
    EXPECT_TRUE(rows[1]->hasDividerBelow());
    EXPECT_FALSE(rows[2]->hasDividerBelow());
    EXPECT_EQ(rows[0]->timeText(), at(3, "C").formattedTime());
    EXPECT_FALSE(drawer->showsEmptyText());
    EXPECT_TRUE(rows[0]->messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(LogsDrawerTest, ANewEntryGoesOnTopAndTheOldestLeavesTheBottom) {
    drawer->setEntries(numbered(100));
    EXPECT_EQ(messagesShown(*drawer).first(), "entry 99");
    EXPECT_EQ(messagesShown(*drawer).last(), "entry 0");
    // The list arrives already trimmed to 100 entries; the drawer only has to show what it is
    // given.
    drawer->setEntries(numbered(100, 1));
    const QStringList shown = messagesShown(*drawer);
    ASSERT_EQ(shown.size(), 100);
    EXPECT_EQ(shown.first(), "entry 100");
    EXPECT_EQ(shown.last(), "entry 1");
}

TEST_F(LogsDrawerTest, DoesNotScrollByItself) {
    drawer->setEntries(numbered(100));
    // The scroll range is known only after the layout has run; until then the maximum could still
    // be 0.
    QTest::qWait(10);
    QScrollBar* bar = drawer->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    drawer->setEntries(numbered(100, 1));
    QTest::qWait(10);
    // The same pixel offset is kept although the new row on top pushes the older ones down.
    EXPECT_EQ(bar->value(), kept);
}

TEST_F(LogsDrawerTest, EmptyShowsTheEmptyTextAndKeepsTheClearButton) {
    PrefixTranslator translator("t:");
    // Installed after the drawer was built, so its texts must change while it is on screen. The
    // wait below allows for that to arrive through the event loop.
    halvane::test::ScopedTranslator installed(translator);
    // Filled first, so that the empty list has rows to remove.
    drawer->setEntries(numbered(3));
    drawer->setEntries({});
    EXPECT_TRUE(drawer->showsEmptyText());
    EXPECT_TRUE(drawer->entryWidgets().isEmpty());
    EXPECT_TRUE(spinUntil([&] { return drawer->emptyText() == "t:logs.empty"; }));
    EXPECT_EQ(drawer->titleText(), "t:logs.title");
    EXPECT_EQ(drawer->clearButton()->labelText(), "t:logs.clear");
    EXPECT_EQ(drawer->clearButton()->iconName(), "delete");
    EXPECT_TRUE(drawer->clearButton()->isEnabled());
    QTest::mouseClick(drawer->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears, 1);
}

TEST_F(LogsDrawerTest, ClearButtonCallsTheCallbackAndLeavesTheListToTheState) {
    drawer->setEntries(numbered(5));
    QTest::mouseClick(drawer->clearButton(), Qt::LeftButton);
    EXPECT_EQ(clears, 1);
    // The list empties when the state says so, not on the press.
    EXPECT_EQ(drawer->entryWidgets().size(), 5);
    int other = 0;
    // Replaces the earlier callback instead of adding to it: the next press raises `other` to 1
    // and leaves `clears` at 1.
    drawer->setOnClear([&] { ++other; });
    QTest::mouseClick(drawer->clearButton(), Qt::LeftButton);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(clears, 1);
}

TEST_F(LogsDrawerTest, ThemeSwitchReachesTheLines) {
    drawer->setEntries(numbered(2));
    // Dark comes first because the fixture starts in light, so both passes are real switches.
    for (const AppTheme* theme : {&AppTheme::darkTheme(), &AppTheme::lightTheme()}) {
        AppTheme::apply(*theme);
        LogEntryWidget* row = drawer->entryWidgets().first();
        EXPECT_EQ(row->timeLabel()->palette().color(QPalette::WindowText), theme->colors().accentText);
        EXPECT_EQ(row->messageLabel()->palette().color(QPalette::WindowText), theme->colors().onSurface);
        // Grabbing paints the drawer, so these checks see drawn pixels and not just palette
        // entries.
        const QImage image = drawer->grab().toImage();
        // The thin line on the left, and the panel's own surface.
        EXPECT_EQ(image.pixelColor(0, 30), theme->colors().outlineVariant);
        EXPECT_EQ(image.pixelColor(200, 5), theme->colors().surface);
    }
}

} // namespace

namespace {

// One step of a log as the state machine publishes it, oldest first.
struct LogStep {
    QList<int> entries; // numbers of the entries of `at`
    QStringList shown;  // expected top to bottom
};

// Takes the numbers as they come, so a log can repeat an entry or run backwards, which numbered()
// cannot do.
QList<LogEntry> entriesOf(const QList<int>& numbers) {
    QList<LogEntry> entries;
    for (int n : numbers)
        entries.append(at(n, QString("entry %1").arg(n)));
    return entries;
}

TEST_F(LogsDrawerTest, AnySequenceOfLogsShowsEachLogNewestFirst) {
    // Growing, losing the oldest, replaced whole, emptied, repeated entries, the same log again.
    const QList<LogStep> steps{
        {{1}, {"entry 1"}},
        {{1, 2, 3}, {"entry 3", "entry 2", "entry 1"}},
        {{2, 3, 4}, {"entry 4", "entry 3", "entry 2"}},
        {{4, 5}, {"entry 5", "entry 4"}},
        {{4, 5}, {"entry 5", "entry 4"}},
        {{7, 8}, {"entry 8", "entry 7"}},
        {{8}, {"entry 8"}},
        {{}, {}},
        {{9, 9, 9}, {"entry 9", "entry 9", "entry 9"}},
        {{9, 9, 9, 9}, {"entry 9", "entry 9", "entry 9", "entry 9"}},
        {{9, 10}, {"entry 10", "entry 9"}},
        {{3, 2, 1}, {"entry 1", "entry 2", "entry 3"}},
    };
    // One drawer goes through the steps, so each list is applied on top of the rows the last one
    // left. The order of the list decides, not the times: {3, 2, 1} puts entry 1 on top although
    // it is the earliest.
    for (const LogStep& step : steps) {
        drawer->setEntries(entriesOf(step.entries));
        EXPECT_EQ(messagesShown(*drawer), step.shown) << "after " << step.shown.join(", ").toStdString();
        EXPECT_EQ(drawer->shownEntries().size(), step.shown.size());
        EXPECT_EQ(drawer->showsEmptyText(), step.shown.isEmpty());
        const QList<LogEntryWidget*> rows = drawer->entryWidgets();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // A child created under a visible parent stays hidden until it is shown, so rows added
            // late are checked too.
            EXPECT_TRUE(rows[i]->isVisible());
            EXPECT_EQ(rows[i]->hasDividerBelow(), i < rows.size() - 1);
        }
    }
}

TEST_F(LogsDrawerTest, ANewEntryLeavesTheRowsOfTheOthersAlone) {
    drawer->setEntries(numbered(100));
    // Keeps the widget pointers to prove that rows are reused and not rebuilt. before[0] shows
    // entry 99 and must come back as after[1]. before[99], the row of the dropped entry 0, is
    // never touched again.
    const QList<LogEntryWidget*> before = drawer->entryWidgets();
    drawer->setEntries(numbered(100, 1));
    const QList<LogEntryWidget*> after = drawer->entryWidgets();
    ASSERT_EQ(after.size(), 100);
    // The same row still shows each entry that stayed, one place lower.
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(after[i + 1], before[i]) << i;
    EXPECT_EQ(after[0]->messageText(), "entry 100");
    QTest::qWait(10);
    // Rows stack without gaps or overlaps, newest on top.
    for (int i = 0; i < 99; ++i)
        EXPECT_EQ(after[i]->geometry().bottom() + 1, after[i + 1]->geometry().top()) << i;
}

TEST_F(LogsDrawerTest, ALongMessageWrapsAndItsRowGrowsToHoldIt) {
    // 60 words with their spaces make 299 characters after trimming, far more than one line of a
    // drawer 370 pixels wide can hold.
    const QString longMessage = QString("word ").repeated(60).trimmed();
    drawer->setEntries({at(1, "short"), at(2, longMessage)});
    QTest::qWait(10);
    const QList<LogEntryWidget*> rows = drawer->entryWidgets();
    ASSERT_EQ(rows.size(), 2);
    // The long message is the newer entry, so it is the top row.
    LogEntryWidget* tall = rows[0];
    LogEntryWidget* small = rows[1];
    EXPECT_GT(tall->height(), 2 * small->height());
    for (LogEntryWidget* row : rows) {
        QLabel* message = row->messageLabel();
        // The whole message fits its label, the label fits its row, under the time.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        // QRect::bottom() is top + height - 1, so the last pixel line inside the row is height() -
        // 1.
        EXPECT_LE(message->geometry().bottom(), row->height() - 1);
        EXPECT_GT(message->geometry().top(), row->timeLabel()->geometry().bottom());
        EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
    }
}

} // namespace
