/*
 * Runs the theme service on a real preferences file in a temporary directory, with a logger that
 * keeps its entries. Stored text goes in through the preferences and comes back as a mode; a mode
 * set through the service is then looked for in both the preferences and the log. The fixture
 * members share that state, so a test can change the stored text behind the service and see the
 * next read follow it.
 */
#include "app/services/theme/ThemeService.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using halvane::test::await;
using halvane::test::RecordingLogger;

namespace {

class ThemeServiceTest : public testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the preferences path needs the
    // directory, and the service is handed the logger and the preferences.
    QTemporaryDir root;
    QtPreferencesStore preferences{root.filePath("preferences.ini")};
    RecordingLogger logger;
    ThemeService theme{logger, preferences};
};

struct StoredCase {
    const char* name;
    // With nullopt the key stays absent, which is a different case from a stored empty string.
    std::optional<QString> stored;
    ThemeMode mode;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the raw bytes.
void PrintTo(const StoredCase& c, std::ostream* out) {
    *out << c.name;
}

class ThemeServiceStored : public ThemeServiceTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(ThemeServiceStored, ReadsAsTheMode) {
    if (GetParam().stored) {
        ASSERT_TRUE(preferences.setString("theme_mode", *GetParam().stored));
    }
    EXPECT_EQ(theme.themeMode(), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(, ThemeServiceStored,
                         testing::Values(StoredCase{"NothingIsLight", std::nullopt, ThemeMode::light},
                                         StoredCase{"Dark", QString("dark"), ThemeMode::dark},
                                         StoredCase{"System", QString("system"), ThemeMode::system},
                                         StoredCase{"Light", QString("light"), ThemeMode::light},
                                         StoredCase{"OtherCaseIsLight", QString("Dark"), ThemeMode::light},
                                         StoredCase{"UnknownIsLight", QString("sepia"), ThemeMode::light},
                                         StoredCase{"EmptyIsLight", QString(""), ThemeMode::light}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThemeServiceTest, ANewModeIsStoredAndLogged) {
    // An empty store reads as light, so starting with dark and ending with light makes each call a
    // real change. With light first, nothing would be logged and the size check would fail.
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::system, ThemeMode::light}) {
        logger.entries.clear();
        ASSERT_TRUE(await(theme.setThemeMode(mode)));
        EXPECT_EQ(theme.themeMode(), mode);
        EXPECT_EQ(preferences.getString("theme_mode"), themeModeName(mode));
        ASSERT_EQ(logger.entries.size(), 1);
        EXPECT_EQ(logger.entries[0].message, "🎨 Theme changed to: " + themeModeName(mode));
        EXPECT_EQ(logger.entries[0].tag, "ThemeService");
        EXPECT_EQ(logger.entries[0].level, LogLevel::info);
    }
}

TEST_F(ThemeServiceTest, TheModeInForceAgainWritesAndLogsNothing) {
    // Reads as light without being the text "light", so a write would show.
    ASSERT_TRUE(preferences.setString("theme_mode", "sepia"));
    ASSERT_TRUE(await(theme.setThemeMode(ThemeMode::light)));
    EXPECT_EQ(preferences.getString("theme_mode"), "sepia");
    EXPECT_TRUE(logger.entries.isEmpty());

    // Nothing stored reads as light as well.
    ASSERT_TRUE(preferences.remove("theme_mode"));
    ASSERT_TRUE(await(theme.setThemeMode(ThemeMode::light)));
    EXPECT_EQ(preferences.getString("theme_mode"), std::nullopt);
    EXPECT_TRUE(logger.entries.isEmpty());
}

TEST_F(ThemeServiceTest, InitOnlyAnnouncesItself) {
    await(theme.init());
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "✅ ThemeService initialized");
    EXPECT_EQ(logger.entries[0].tag, "ThemeService");
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
    // Init must not write the default mode back, so the key is still absent.
    EXPECT_EQ(preferences.getString("theme_mode"), std::nullopt);
}

} // namespace
