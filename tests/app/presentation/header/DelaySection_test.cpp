/*
 * Checks that the delay control and the stored power delay agree in both directions. A test stores
 * a delay first and then builds the section, which is expected to show what it finds; clicks on
 * the segment are then read back from SettingsService without waiting. In standalone mode the
 * section carries a note and a disabled segment, so the stored delay has to survive a click.
 */
#include "app/core/AppModeService.h"
#include "app/presentation/header/DelaySection.h"
#include "app/presentation/header/DelaySegment.h"
#include "app/services/settings/SettingsService.h"
#include "platform/PreferencesStore.h"
#include "tests/support/RecordingLogger.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using halvane::test::RecordingLogger;

namespace {

class DelaySectionTest : public testing::Test {
protected:
    // The option is an index into choices(), not a number of seconds: 3 means 60s in {0s, 10s,
    // 30s, 60s}.
    void click(DelaySegment* segment, std::size_t option) {
        QTest::mouseClick(segment, Qt::LeftButton, {}, segment->optionRect(option).center());
    }

    // The order counts: preferences takes its path from root, and settings is built from the
    // members above it.
    QTemporaryDir root;
    QtPreferencesStore preferences{root.filePath("prefs.ini")};
    RecordingLogger logger;
    AppModeService appMode{logger};
    SettingsService settings{logger, preferences, appMode};
};

} // namespace

TEST_F(DelaySectionTest, ShowsTheStoredDelayAndStoresTheOneClicked) {
    settings.setPowerDelay(30s);
    DelaySection section(&settings, false);
    section.resize(248, section.sizeHint().height());
    section.show();
    DelaySegment* segment = section.segment();
    ASSERT_EQ(segment->choices(), (std::vector<std::chrono::seconds>{0s, 10s, 30s, 60s}));
    EXPECT_EQ(segment->delay(), 30s);
    EXPECT_EQ(section.standaloneNote(), nullptr);

    click(segment, 3);
    EXPECT_EQ(segment->delay(), 60s);
    EXPECT_EQ(settings.powerDelay(), 60s);
    click(segment, 0);
    EXPECT_EQ(settings.powerDelay(), 0s);
}

TEST_F(DelaySectionTest, TheStandaloneModeSaysItDoesNotApplyAndTakesNoClicks) {
    settings.setPowerDelay(10s);
    DelaySection section(&settings, true);
    section.resize(248, section.sizeHint().height());
    section.show();
    ASSERT_NE(section.standaloneNote(), nullptr);
    EXPECT_EQ(section.standaloneNote()->text(), "delay.standalone_note");
    EXPECT_FALSE(section.segment()->isEnabled());
    // Option 2 is 30s, so a click that got through would replace the stored 10s.
    click(section.segment(), 2);
    EXPECT_EQ(settings.powerDelay(), 10s);
}
