/*
 * Runs a SettingsBloc over working settings and theme services and a preferences file in a
 * temporary folder, and checks what it shows, stores and reports. Events go in through bloc.add,
 * and the tests then spin until a state, a stored value or a reported error turns up before they
 * check the rest. Writes by the services pass through a wrapper that calls a hook first, so a test
 * can see what the bloc showed at that moment. Published states gather in one list, while two
 * recording loggers keep the services' lines apart from the errors that reach the error handler.
 */
#include "app/core/AppModeService.h"
#include "app/core/ErrorHandler.h"
#include "app/services/settings/SettingsService.h"
#include "app/services/theme/ThemeService.h"
#include "app/state/settings/SettingsBloc.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using halvane::test::await;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

// The real preferences, with a look at each write before it happens.
class ObservedPreferences : public PreferencesStore {
public:
    // Keeps only a reference, so the wrapped store has to outlive this object; the fixture
    // declares stored ahead of preferences for that reason.
    explicit ObservedPreferences(PreferencesStore& store)
        : _store(store) {}

    std::optional<bool> getBool(const QString& key) const override { return _store.getBool(key); }
    std::optional<int> getInt(const QString& key) const override { return _store.getInt(key); }
    std::optional<QString> getString(const QString& key) const override { return _store.getString(key); }
    bool isEmpty() const override { return _store.isEmpty(); }
    Result<void> setBool(const QString& key, bool value) override {
        beforeWrite(key);
        return _store.setBool(key, value);
    }
    Result<void> setInt(const QString& key, int value) override {
        beforeWrite(key);
        return _store.setInt(key, value);
    }
    Result<void> setString(const QString& key, const QString& value) override {
        beforeWrite(key);
        return _store.setString(key, value);
    }
    Result<void> remove(const QString& key) override {
        beforeWrite(key);
        return _store.remove(key);
    }

    // Called without a check before every write, so the default is a lambda that does nothing: an
    // empty std::function would throw. It gets the key alone and runs even when the write then
    // fails.
    std::function<void(const QString& key)> beforeWrite = [](const QString&) {
    };

private:
    PreferencesStore& _store;
};

class SettingsBlocTest : public testing::Test {
protected:
    SettingsBlocTest() {
        ErrorHandler::instance().setLogger(&errors);
        // Connected before a test adds its first event, so states[0] is the loaded state and the
        // first change after it lands at index 1.
        QObject::connect(&bloc, &SettingsBloc::stateChanged,
                         [this](const SettingsState& state) { states.append(state); });
    }
    // Closing is awaited here, in the body, because states is declared after bloc and is destroyed
    // before it, while the connected lambda still appends to it. The error handler is a shared
    // instance, so it must let go of errors before that member disappears.
    ~SettingsBlocTest() override {
        await(bloc.close());
        ErrorHandler::instance().setLogger(nullptr);
    }

    // Returns once the loading flag has cleared. That says nothing yet about the states list,
    // which tests wait for separately.
    void load() {
        bloc.add(OnLoadSettings());
        ASSERT_TRUE(spinUntil([&] { return !bloc.state().isLoading(); }));
    }

    // The logger is shared with the app mode and settings services, so the tag picks out the theme
    // lines; their order is kept.
    QStringList themeLines() const {
        QStringList out;
        for (const auto& entry : logger.entries)
            if (entry.tag == "ThemeService")
                out << entry.message;
        return out;
    }

    // Members are built in this order and destroyed in reverse. The folder comes first because the
    // paths below are made from it, and loggers and stores come before the services that take
    // them.
    QTemporaryDir root;
    QtPreferencesStore stored{root.filePath("preferences.ini")};
    ObservedPreferences preferences{stored};
    RecordingLogger logger;
    RecordingLogger errors;
    AppModeService appMode{logger, root.filePath("Halvane Desktop")};
    // The home is also a path inside the temporary folder, which keeps the user's own home out of
    // the tests.
    SettingsService settings{logger, preferences, appMode, [this] {
                                 return root.filePath("home");
                             }};
    ThemeService theme{logger, preferences};
    SettingsBloc bloc{settings, theme};
    QList<SettingsState> states;
};

// No event is added, so this is the state before loading. The system theme is only the starting
// value: a load with nothing stored turns it to light, as the NothingStoredIsLight case shows.
TEST_F(SettingsBlocTest, StartsLoadingWithTheSystemThemeAndTheDefaultPort) {
    EXPECT_EQ(bloc.state().themeMode(), ThemeMode::system);
    EXPECT_EQ(bloc.state().port(), 8081);
    EXPECT_TRUE(bloc.state().isLoading());
    EXPECT_EQ(bloc.state(), SettingsState());
}

struct LoadCase {
    const char* name;
    std::optional<QString> storedTheme;
    std::optional<int> storedPort;
    ThemeMode theme;
    int port;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class SettingsBlocLoad : public SettingsBlocTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(SettingsBlocLoad, ShowsTheStoredSettings) {
    const LoadCase& c = GetParam();
    // An empty optional leaves its key unwritten, which is how the cases reach the fallbacks,
    // light and 8081.
    if (c.storedTheme) {
        ASSERT_TRUE(stored.setString("theme_mode", *c.storedTheme));
    }
    if (c.storedPort) {
        ASSERT_TRUE(stored.setInt("server_port", *c.storedPort));
    }
    load();
    EXPECT_EQ(bloc.state(),
              SettingsState().copyWith({.themeMode = c.theme, .port = c.port, .isLoading = false}));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));
    EXPECT_EQ(states[0], bloc.state());
}

// The last case stores "midnight" and 1, and expects light and port 1: an unknown theme text falls
// back without an error and does not disturb the port. Case names become part of the test names,
// so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , SettingsBlocLoad,
    testing::Values(LoadCase{"NothingStoredIsLight", std::nullopt, std::nullopt, ThemeMode::light, 8081},
                    LoadCase{"StoredSystem", QString("system"), 9000, ThemeMode::system, 9000},
                    LoadCase{"StoredDark", QString("dark"), std::nullopt, ThemeMode::dark, 8081},
                    LoadCase{"OtherTextIsLight", QString("midnight"), 1, ThemeMode::light, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsBlocTest, AChosenThemeIsShownBeforeItIsWritten) {
    load();
    std::optional<ThemeMode> shownAtWrite;
    // Takes the theme from the bloc while the write is still pending. If no write came through the
    // wrapper, the optional would stay empty and the comparison with dark would fail.
    preferences.beforeWrite = [&](const QString&) {
        shownAtWrite = bloc.state().themeMode();
    };
    bloc.add(OnChangeTheme(ThemeMode::dark));
    ASSERT_TRUE(spinUntil([&] { return stored.getString("theme_mode") == "dark"; }));
    EXPECT_EQ(shownAtWrite, ThemeMode::dark);
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states[1].themeMode(), ThemeMode::dark);
    EXPECT_EQ(themeLines(), QStringList({"🎨 Theme changed to: dark"}));
}

TEST_F(SettingsBlocTest, TheSameThemeAgainWritesLogsAndPublishesNothing) {
    load();
    int writes = 0;
    preferences.beforeWrite = [&](const QString&) {
        ++writes;
    };
    bloc.add(OnChangeTheme(ThemeMode::dark));
    bloc.add(OnChangeTheme(ThemeMode::dark));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    // The condition is never true, so this spins for the full 30 ms and gives an unwanted second
    // write or state time to appear before the counts are checked.
    halvane::test::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(themeLines(), QStringList({"🎨 Theme changed to: dark"}));
    EXPECT_EQ(states.size(), 2);

    // Light differs from the current dark, so the first of these two events counts and the second
    // does not: writes go from 1 to 2 and states from 2 to 3.
    bloc.add(OnChangeTheme(ThemeMode::light));
    bloc.add(OnChangeTheme(ThemeMode::light));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    halvane::test::spinUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(themeLines(), QStringList({"🎨 Theme changed to: dark", "🎨 Theme changed to: light"}));
    EXPECT_EQ(states.size(), 3);
}

// A choice the real store cannot write: shown for the session, not claimed as changed in the
// log, and reported through the error handler.
struct FailedWriteCase {
    const char* name;
    std::function<void(SettingsBloc&)> choose;
    std::function<bool(const SettingsState&)> shown;
    // Matched as a prefix, so the line is caught whatever value follows it.
    QString claimedLine;
};

class SettingsBlocFailedWrite : public SettingsBlocTest,
                                public testing::WithParamInterface<FailedWriteCase> {};

TEST_P(SettingsBlocFailedWrite, StaysShownIsNotClaimedAndReachesTheErrorHandler) {
    // Loading comes first, so that only the later write meets the blocked path. Nothing has been
    // stored yet either; a regular file at preferences.ini would make mkpath fail.
    load();
    // A folder where the preferences file would go: nobody can write it, not even root.
    ASSERT_TRUE(QDir().mkpath(root.filePath("preferences.ini/taken")));

    GetParam().choose(bloc);
    // The new state and the error are separate results, so both are awaited before either is
    // checked.
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2 && !errors.entries.isEmpty(); }));
    EXPECT_TRUE(GetParam().shown(states[1]));
    ASSERT_EQ(errors.entries.size(), 1);
    const QString report = errors.entries[0].message;
    EXPECT_TRUE(report.startsWith("❌ Unhandled error: ")) << report.toStdString();
    EXPECT_TRUE(report.contains("could not be saved")) << report.toStdString();
    EXPECT_TRUE(report.contains(root.filePath("preferences.ini"))) << report.toStdString();
    for (const auto& entry : logger.entries)
        EXPECT_FALSE(entry.message.startsWith(GetParam().claimedLine)) << entry.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsBlocFailedWrite,
    testing::Values(FailedWriteCase{
                        "Theme", [](SettingsBloc& bloc) { bloc.add(OnChangeTheme(ThemeMode::dark)); },
                        [](const SettingsState& state) { return state.themeMode() == ThemeMode::dark; },
                        "🎨 Theme changed to:"},
                    FailedWriteCase{"Port", [](SettingsBloc& bloc) { bloc.add(OnChangePort(9100)); },
                                    [](const SettingsState& state) { return state.port() == 9100; },
                                    "🔌 Port changed to:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsBlocTest, AChosenPortIsShownBeforeItIsStored) {
    load();
    std::optional<int> shownAtWrite;
    preferences.beforeWrite = [&](const QString&) {
        shownAtWrite = bloc.state().port();
    };
    bloc.add(OnChangePort(9100));
    ASSERT_TRUE(spinUntil([&] { return stored.getInt("server_port") == 9100; }));
    EXPECT_EQ(shownAtWrite, 9100);
    EXPECT_EQ(settings.port(), 9100);
}

TEST_F(SettingsBlocTest, ARejectedPortIsShownNotStoredAndReachesTheErrorHandler) {
    load();
    bloc.add(OnChangePort(0));
    // A rejected port never reaches the store, so the error is the only thing to wait for. The
    // state keeps showing 0 all the same.
    ASSERT_TRUE(spinUntil([&] { return !errors.entries.isEmpty(); }));
    EXPECT_EQ(bloc.state().port(), 0);
    EXPECT_EQ(stored.getInt("server_port"), std::nullopt);
    EXPECT_TRUE(errors.entries[0].message.contains("SettingsBloc"));
}

TEST(SettingsEvents, AreEqualWhenTheirPayloadsAre) {
    EXPECT_EQ(OnLoadSettings(), OnLoadSettings());
    EXPECT_EQ(OnChangeTheme(ThemeMode::dark), OnChangeTheme(ThemeMode::dark));
    EXPECT_NE(OnChangeTheme(ThemeMode::dark), OnChangeTheme(ThemeMode::system));
    EXPECT_EQ(OnChangePort(9000), OnChangePort(9000));
    EXPECT_NE(OnChangePort(9000), OnChangePort(9001));
}

} // namespace
