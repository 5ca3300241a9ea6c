/*
 * Exercises the settings service against a real preferences file and a real config file, both
 * under a temporary directory that goes away with each test. A fixture lays out a fake application
 * bundle, derives the operation mode from it and builds the service on top. Tests then either call
 * the service or write to the preferences behind its back, and compare what is stored, what is in
 * the config file and what was logged. Process-wide state that some tests change, such as HOME and
 * the instance port, is put back before they end.
 */
#include "app/core/AppModeService.h"
#include "app/core/StartupFlags.h"
#include "app/services/settings/SettingsService.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using halvane::test::await;
using halvane::test::RecordingLogger;

namespace {

const QString tag = "SettingsService";

// Creates the missing parent directories first, so callers can name a path deep in a tree that
// does not exist yet. An existing file is truncated, so the content given is all it holds
// afterwards.
void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// A missing file and an empty one both give an empty array, so tests that expect no file ask
// QFile::exists instead.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings service over a temporary preferences file and home, in the mode a temporary
// application bundle gives.
class SettingsServiceTest : public ::testing::Test {
protected:
    // Call it once per test: the files laid out for standalone mode are not removed, so a later
    // call for embedded mode would still find them. The bundle has to be complete before the mode
    // service is initialised, and the mode known before the settings service is built.
    void useMode(OperationMode mode) {
        const QString contents = root.filePath("Halvane Desktop.app/Contents");
        touch(contents + "/MacOS/Halvane Desktop");
        if (mode == OperationMode::standalone) {
            touch(contents + "/Resources/standalone.mode");
            touch(contents + "/Resources/server/Halvane Server");
        }
        appMode = std::make_unique<AppModeService>(modeLogger, contents + "/MacOS/Halvane Desktop");
        await(appMode->init());
        ASSERT_EQ(appMode->mode(), mode);
        // The home is passed as a function that reads the member when called, not as a copy of its
        // present value.
        settings = std::make_unique<SettingsService>(logger, preferences, *appMode, [this] { return home; });
    }

    QString configPath() const { return home + "/.halvane/server_config.json"; }

    // The order of these members matters: home and preferences are initialised from root.
    // Destruction runs in reverse, so the settings service goes before the mode service, loggers
    // and preferences it was given, and the directory goes last.
    QTemporaryDir root;
    QString home = root.filePath("home");
    QtPreferencesStore preferences{root.filePath("prefs.ini")};
    // The mode service logs here, apart from the settings service, so that tests can check the
    // exact number of entries in the other logger.
    RecordingLogger modeLogger;
    RecordingLogger logger;
    std::unique_ptr<AppModeService> appMode;
    std::unique_ptr<SettingsService> settings;
};

TEST_F(SettingsServiceTest, DefaultsWhenNothingIsStored) {
    useMode(OperationMode::embedded);
    EXPECT_EQ(settings->port(), 8081);
    EXPECT_FALSE(settings->migrationPopupShown());
}

TEST_F(SettingsServiceTest, InitAnnouncesItself) {
    useMode(OperationMode::embedded);
    await(settings->init());
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "✅ SettingsService initialized");
    EXPECT_EQ(logger.entries[0].tag, tag);
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
}

// The notice of what changed is for someone who used an earlier version: settings of one are
// there and the notice was not acknowledged. A first run never shows it, nor any run after.
struct MigrationNoticeCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // letters and digits.
    const char* name;
    // Puts the preferences in the state an earlier run would have left, before any service exists.
    // Its result is checked, so a failed write is not mistaken for a first run.
    std::function<Result<void>(PreferencesStore&)> before;
    // The opposite sense of migrationPopupShown(): a notice that is due is one not yet shown.
    bool noticeDue;
};

class SettingsServiceMigrationNotice : public SettingsServiceTest,
                                       public ::testing::WithParamInterface<MigrationNoticeCase> {};

// With nothing stored the flag reads false until init(), yet a first run must read true after it,
// so init() itself has to settle the matter. The second service guards against taking the settings
// left by the first start for those of an earlier version.
TEST_P(SettingsServiceMigrationNotice, IsDueOnlyForAnUpgrade) {
    ASSERT_TRUE(GetParam().before(preferences));
    useMode(OperationMode::embedded);
    await(settings->init());
    EXPECT_EQ(!settings->migrationPopupShown(), GetParam().noticeDue);
    // And so at the next start, which finds this one's settings.
    SettingsService next(logger, preferences, *appMode, [this] { return home; });
    await(next.init());
    EXPECT_EQ(!next.migrationPopupShown(), GetParam().noticeDue);
}

INSTANTIATE_TEST_SUITE_P(
    , SettingsServiceMigrationNotice,
    ::testing::Values(
        MigrationNoticeCase{"FirstRun", [](PreferencesStore&) { return Result<void>(); }, false},
        MigrationNoticeCase{"EarlierVersionsPort",
                            [](PreferencesStore& p) { return p.setInt("server_port", 9000); }, true},
        MigrationNoticeCase{"EarlierVersionsTheme",
                            [](PreferencesStore& p) { return p.setString("theme_mode", "dark"); }, true},
        MigrationNoticeCase{"Acknowledged",
                            [](PreferencesStore& p) { return p.setBool("migration_popup_shown", true); },
                            false}),
    [](const auto& info) { return std::string(info.param.name); });

class SettingsServiceStoredPort : public SettingsServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsServiceStoredPort, OutsideTheRangeReadsAsTheDefaultWithOneWarning) {
    useMode(OperationMode::embedded);
    const int stored = GetParam();
    ASSERT_TRUE(preferences.setInt("server_port", stored));
    EXPECT_EQ(settings->port(), 8081);
    // The second read must give the same default without logging again, hence the single entry
    // expected below.
    EXPECT_EQ(settings->port(), 8081);
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message,
              QString("⚠️ Invalid stored port %1, using default port 8081").arg(stored));
    EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
    // Reading falls back to the default but does not repair the preference.
    EXPECT_EQ(preferences.getInt("server_port"), stored);
}

// 0 and 65536 lie just outside the range. The others catch a check made after cutting to 16 bits:
// -1 would become 65535 and 70000 would become 4464, both valid ports.
INSTANTIATE_TEST_SUITE_P(OutOfRange, SettingsServiceStoredPort,
                         ::testing::Values(0, -1, 65536, 70000, INT_MIN));

TEST_F(SettingsServiceTest, StoredPortAtTheEdgesReadsAsStored) {
    useMode(OperationMode::embedded);
    for (const int port : {1, 65535}) {
        // Written straight to the preferences after the service was built, so port() has to look
        // at the store on each call to pass.
        ASSERT_TRUE(preferences.setInt("server_port", port));
        EXPECT_EQ(settings->port(), port);
    }
    EXPECT_TRUE(logger.entries.isEmpty());
}

class SettingsServiceRejectedPort : public SettingsServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(SettingsServiceRejectedPort, FailsAndChangesNothing) {
    // Standalone is the mode in which a port change writes the config file, so its absence at the
    // end means something.
    useMode(OperationMode::standalone);
    const int port = GetParam();
    try {
        // An out-of-range port is reported by an exception that comes out of await, not by a
        // failed Result; a returned value of either kind fails the test.
        ASSERT_TRUE(await(settings->setPort(port)));
        FAIL() << "no error for port " << port;
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Port must be between 1 and 65535");
    }
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, QString("❌ Invalid port: %1").arg(port));
    EXPECT_EQ(logger.entries[0].tag, tag);
    EXPECT_EQ(logger.entries[0].level, LogLevel::error);
    EXPECT_EQ(preferences.getInt("server_port"), std::nullopt);
    EXPECT_FALSE(QFile::exists(configPath()));
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, SettingsServiceRejectedPort,
                         ::testing::Values(0, -1, 65536, INT_MIN, INT_MAX));

// The port where this copy listens for later copies: its server could never bind there.
TEST_F(SettingsServiceTest, TheInstancePortIsRefusedAndReadsAsTheDefaultWhenStored) {
    useMode(OperationMode::standalone);
    // The instance port is shared by the whole process. All results are gathered first and the
    // port is reset to 0 before the first ASSERT, because a failing ASSERT leaves the test at once
    // and would leave the port set for later ones.
    startup::setInstancePort(63291);
    const Result<void> refused = await(settings->setPort(63291));
    // Stored directly, since setPort has just refused this value.
    const bool stored = preferences.setInt("server_port", 63291).ok();
    const int read = settings->port();
    const int readAgain = settings->port();
    startup::setInstancePort(0);

    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.reason(), "Port 63291 is where Halvane listens for its own copies; choose another");
    EXPECT_FALSE(QFile::exists(configPath()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(read, 8081);
    EXPECT_EQ(readAgain, 8081);
    // One error from setPort and one warning for the two reads together.
    ASSERT_EQ(logger.entries.size(), 2);
    EXPECT_EQ(logger.entries[0].message,
              "❌ Port 63291 is where Halvane listens for its own copies; choose another");
    EXPECT_EQ(
        logger.entries[1].message,
        "⚠️ Stored port 63291 is where Halvane listens for its own copies, using default port 8081");
    // Once the copy listens elsewhere, the same port is an ordinary one.
    EXPECT_EQ(settings->port(), 63291);
}

struct PortChangeCase {
    OperationMode mode;
    int port;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const PortChangeCase& c, std::ostream* out) {
    *out << operationModeName(c.mode).toStdString() << " " << c.port;
}

class SettingsServicePortChange : public SettingsServiceTest,
                                  public ::testing::WithParamInterface<PortChangeCase> {};

TEST_P(SettingsServicePortChange, StoresAndWritesTheDaemonConfigOnlyWhenStandalone) {
    const auto [mode, port] = GetParam();
    useMode(mode);
    ASSERT_TRUE(await(settings->setPort(port)));

    EXPECT_EQ(preferences.getInt("server_port"), port);
    EXPECT_EQ(settings->port(), port);
    // The order counts: the change is logged first, then the writing of the file.
    QStringList expected{QString("🔌 Port changed to: %1").arg(port)};
    if (mode == OperationMode::standalone) {
        // Compared byte for byte, so the JSON must be compact, with no spaces or final newline.
        EXPECT_EQ(readFile(configPath()), QString(R"({"port":%1})").arg(port).toUtf8());
        expected << "📋 Server config written: " + configPath();
    } else {
        EXPECT_FALSE(QFile::exists(configPath()));
    }
    EXPECT_EQ(logger.messages(), expected);
    for (const auto& entry : logger.entries) {
        EXPECT_EQ(entry.tag, tag);
        EXPECT_EQ(entry.level, LogLevel::info);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SettingsServicePortChange,
                         ::testing::Values(PortChangeCase{OperationMode::embedded, 9000},
                                           PortChangeCase{OperationMode::standalone, 9000},
                                           PortChangeCase{OperationMode::standalone, 1},
                                           PortChangeCase{OperationMode::standalone, 65535}));

TEST_F(SettingsServiceTest, UnchangedPortDoesNothing) {
    useMode(OperationMode::standalone);
    // Unchanged is judged against the port in effect: with nothing stored that is 8081, so setting
    // 8081 succeeds without storing it.
    ASSERT_TRUE(await(settings->setPort(8081))); // the default, never stored
    EXPECT_EQ(preferences.getInt("server_port"), std::nullopt);
    EXPECT_FALSE(QFile::exists(configPath()));
    EXPECT_TRUE(logger.entries.isEmpty());

    ASSERT_TRUE(await(settings->setPort(9000)));
    // Removing the file makes a second write visible: setting the same port again must not bring
    // it back.
    QFile::remove(configPath());
    logger.entries.clear();
    ASSERT_TRUE(await(settings->setPort(9000)));
    EXPECT_FALSE(QFile::exists(configPath()));
    EXPECT_TRUE(logger.entries.isEmpty());
}

TEST_F(SettingsServiceTest, SyncWritesTheCurrentPortInEveryModeKeepingTheFilesOtherKeys) {
    useMode(OperationMode::embedded);
    // The old key differs from "port" only in case and must be replaced, not kept beside the new
    // one. The old text is longer than the new, so a write that did not truncate would leave a
    // tail behind.
    touch(configPath(), R"({"PORT": 123456789, "comment": "an older and longer file"})");
    await(settings->syncServerConfig());
    EXPECT_EQ(readFile(configPath()), R"({"comment":"an older and longer file","port":8081})");

    ASSERT_TRUE(preferences.setInt("server_port", 9100));
    await(settings->syncServerConfig());
    EXPECT_EQ(readFile(configPath()), R"({"comment":"an older and longer file","port":9100})");
    EXPECT_EQ(logger.messages(), QStringList(2, "📋 Server config written: " + configPath()));

    // What is not a JSON object cannot be kept.
    touch(configPath(), "port = 9100");
    await(settings->syncServerConfig());
    EXPECT_EQ(readFile(configPath()), R"({"port":9100})");
}

TEST_F(SettingsServiceTest, TheAllowedPeersAreWrittenAsChosenAndLeftOutWhenEveryoneMayAct) {
    useMode(OperationMode::standalone);
    touch(configPath(), R"({"port": 8081, "Allowed_Peers": ["10.9.9.9"], "service": {"user": "ana"}})");
    std::optional<std::vector<std::string>> chosen = std::vector<std::string>{"192.168.1.23", "fe80::1"};
    // The source captures the variable by reference and is asked at each write, so the reset
    // further down takes effect without setting it again.
    settings->setAllowedPeersSource([&chosen] { return chosen; });
    await(settings->syncServerConfig());
    EXPECT_EQ(readFile(configPath()),
              R"({"allowed_peers":["192.168.1.23","fe80::1"],"port":8081,"service":{"user":"ana"}})");

    // No value means no restriction: the key written before is removed from the file, not turned
    // into an empty list, while "service" stays.
    chosen.reset();
    ASSERT_TRUE(await(settings->setPort(9000)));
    EXPECT_EQ(readFile(configPath()), R"({"port":9000,"service":{"user":"ana"}})");
}

TEST_F(SettingsServiceTest, UnwritableHomeOnlyWarnsAndKeepsTheStoredPort) {
    // A home below a regular file cannot be created, even by root.
    touch(root.filePath("not-a-directory"));
    home = root.filePath("not-a-directory/home");
    useMode(OperationMode::standalone);

    // Succeeds although the config file cannot be written: the preference is what counts, and the
    // file failure is only logged.
    ASSERT_TRUE(await(settings->setPort(9000)));
    await(settings->syncServerConfig());

    EXPECT_EQ(settings->port(), 9000);
    // The port change, then one warning from setPort and one from syncServerConfig.
    ASSERT_EQ(logger.entries.size(), 3);
    EXPECT_EQ(logger.entries[0].message, "🔌 Port changed to: 9000");
    for (int i : {1, 2}) {
        EXPECT_TRUE(logger.entries[i].message.startsWith("⚠️ Failed to write server config: "))
            << logger.entries[i].message.toStdString();
        // Longer than the bare prefix, so some reason must follow it.
        EXPECT_GT(logger.entries[i].message.size(), QString("⚠️ Failed to write server config: ").size());
        EXPECT_EQ(logger.entries[i].level, LogLevel::warning);
        EXPECT_EQ(logger.entries[i].tag, tag);
    }
}

TEST_F(SettingsServiceTest, ConfigFileThatIsADirectoryOnlyWarns) {
    useMode(OperationMode::embedded);
    // Here the parent directory exists and only opening the file can fail, unlike a home that
    // cannot be created.
    QDir().mkpath(configPath());
    await(settings->syncServerConfig());
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
}

TEST_F(SettingsServiceTest, MigrationPopupFlagIsStoredAsTrue) {
    useMode(OperationMode::embedded);
    await(settings->setMigrationPopupShown());
    EXPECT_TRUE(settings->migrationPopupShown());
    // Read through a separate store over the same file, so the flag cannot live only in the
    // service.
    EXPECT_EQ(QtPreferencesStore(root.filePath("prefs.ini")).getBool("migration_popup_shown"), true);
}

TEST_F(SettingsServiceTest, HomeComesFromTheEnvironment) {
    RecordingLogger modeLog;
    AppModeService embedded(modeLog, root.filePath("bin/app"));
    // Without the last argument the service takes the home from the environment.
    SettingsService fromEnvironment(logger, preferences, embedded);
    // The test main points HOME at a temporary directory.
    const QString environmentHome = qEnvironmentVariable("HOME");
    ASSERT_FALSE(environmentHome.isEmpty());
    EXPECT_EQ(fromEnvironment.serverConfigPath(), environmentHome + "/.halvane/server_config.json");

    await(fromEnvironment.syncServerConfig());
    EXPECT_EQ(readFile(environmentHome + "/.halvane/server_config.json"), R"({"port":8081})");
    // That home outlives this test, so what was written there is removed.
    QDir(environmentHome + "/.halvane").removeRecursively();
}

TEST_F(SettingsServiceTest, WithoutHomeTheConfigIsAtTheRoot) {
    const QByteArray saved = qgetenv("HOME");
    qunsetenv("HOME");
    const QString unsetHome = SettingsService::environmentHome();
    // Restored straight after the one call that needs HOME unset, before anything else runs.
    qputenv("HOME", saved);
    EXPECT_EQ(unsetHome, "");

    useMode(OperationMode::embedded);
    // Only the path: a test must not write to the real root.
    SettingsService homeless(logger, preferences, *appMode, [] { return QString(); });
    EXPECT_EQ(homeless.serverConfigPath(), "/.halvane/server_config.json");
}

} // namespace

TEST_F(SettingsServiceTest, TheDelayBeforeAPowerActionIsOffUntilChosenAndStoredWhenChosen) {
    using namespace std::chrono_literals;
    useMode(OperationMode::embedded);
    EXPECT_EQ(settings->powerDelay(), 0s);
    // 0s comes last to show that a chosen delay can be switched off again, and that off is then
    // stored as 0.
    for (const std::chrono::seconds delay : {10s, 30s, 60s, 0s}) {
        settings->setPowerDelay(delay);
        EXPECT_EQ(settings->powerDelay(), delay);
        EXPECT_EQ(preferences.getInt("power_delay_seconds"), static_cast<int>(delay.count()));
    }
    EXPECT_EQ(logger.messages().last(), "⏳ Delay before a power action: 0 s");
}

TEST_F(SettingsServiceTest, ADelayNotOfferedIsRefusedAndOneStoredReadsAsOff) {
    using namespace std::chrono_literals;
    useMode(OperationMode::embedded);
    settings->setPowerDelay(30s);
    for (const std::chrono::seconds delay : {-10s, 1s, 45s, 3600s})
        EXPECT_THROW(settings->setPowerDelay(delay), std::invalid_argument) << delay.count();
    // The refused values leave the earlier choice of 30 s in place.
    EXPECT_EQ(settings->powerDelay(), 30s);
    // A stored value must match an offered delay exactly: 45 lies between 30 and 60 but reads as
    // off, not as the nearer or next one.
    for (const int stored : {-30, 5, 45, 100000}) {
        ASSERT_TRUE(preferences.setInt("power_delay_seconds", stored));
        EXPECT_EQ(settings->powerDelay(), 0s) << stored;
    }
}
