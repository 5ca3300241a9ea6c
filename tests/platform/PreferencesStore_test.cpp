/*
 * Drives the file-backed settings store through normal use and through files that cannot be read
 * or written. The first tests send each kind of value through store() and read(), which pick the
 * setter or getter by the variant's type, and open the same file again to see what was kept.
 * Others block the path or put something unreadable there, then check the returned Result, the
 * writeFailed signal, the printed notice and the files on disk.
 */
#include "platform/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <variant>

namespace {

using Value = std::variant<bool, int, QString>;

// "Bool0", "Int3", "String7": the kind and the case's index, for test names.
std::string caseName(const ::testing::TestParamInfo<Value>& info) {
    // Same order as the alternatives of Value, because index() picks the word. Value(8081) is the
    // fifth parameter and an int, so its test is called Int4.
    static const char* const kinds[] = {"Bool", "Int", "String"};
    return kinds[info.param.index()] + std::to_string(info.index);
}

// Dispatches on the type the variant holds. The string comes last without a check of its own: a
// new alternative in Value would reach std::get<QString> and throw.
Result<void> store(PreferencesStore& preferences, const QString& key, const Value& value) {
    if (const auto* b = std::get_if<bool>(&value))
        return preferences.setBool(key, *b);
    if (const auto* i = std::get_if<int>(&value))
        return preferences.setInt(key, *i);
    return preferences.setString(key, std::get<QString>(value));
}

// Reads `key` with the getter of the same kind as `like`.
std::optional<Value> read(const PreferencesStore& preferences, const QString& key, const Value& like) {
    auto wrap = [](auto optional) {
        return optional ? std::optional<Value>(*optional) : std::nullopt;
    };
    if (std::holds_alternative<bool>(like))
        return wrap(preferences.getBool(key));
    if (std::holds_alternative<int>(like))
        return wrap(preferences.getInt(key));
    return wrap(preferences.getString(key));
}

class PreferencesStoreValue : public ::testing::TestWithParam<Value> {
protected:
    // Declared before file, whose initializer uses it; members are constructed in this order.
    QTemporaryDir dir;
    QString file = dir.filePath("prefs.ini");
};

TEST_P(PreferencesStoreValue, AbsentSetPersistedAndRemoved) {
    const Value value = GetParam();
    const QString key = "some_key";
    {
        QtPreferencesStore preferences(file);
        // Absent must be told apart from stored: false, 0 and the empty string are among the
        // values, so a default in place of nullopt would look like one of them.
        EXPECT_EQ(read(preferences, key, value), std::nullopt);
        ASSERT_TRUE(store(preferences, key, value));
        EXPECT_EQ(read(preferences, key, value), value);
    }
    {
        // The first store is destroyed by now, so the value has to come from outside that object.
        QtPreferencesStore reopened(file);
        EXPECT_EQ(read(reopened, key, value), value);
        ASSERT_TRUE(reopened.remove(key));
        EXPECT_EQ(read(reopened, key, value), std::nullopt);
    }
    QtPreferencesStore afterRemoval(file);
    EXPECT_EQ(read(afterRemoval, key, value), std::nullopt);
}

// Values at the edges: 2147483647 is the largest 32-bit int, QString() must come back as present
// though empty, and the last string holds non-ASCII text along with the =, ; and quotes that mean
// something in an INI file.
INSTANTIATE_TEST_SUITE_P(EveryKind, PreferencesStoreValue,
                         ::testing::Values(Value(true), Value(false), Value(0), Value(-1), Value(8081),
                                           Value(2147483647), Value(QString()), Value(QString("light")),
                                           Value(QString("héllo ✅, with = and ; and \"quotes\""))),
                         caseName);

TEST(QtPreferencesStore, ValueOfAnotherKindReadsAsAbsent) {
    QTemporaryDir dir;
    QtPreferencesStore preferences(dir.filePath("prefs.ini"));
    ASSERT_TRUE(preferences.setString("text", "not a number"));
    ASSERT_TRUE(preferences.setBool("flag", true));
    ASSERT_TRUE(preferences.setInt("number", 1));
    // No conversion between kinds: true does not read as 1, nor 1 as true.
    EXPECT_EQ(preferences.getInt("text"), std::nullopt);
    EXPECT_EQ(preferences.getBool("text"), std::nullopt);
    EXPECT_EQ(preferences.getInt("flag"), std::nullopt);
    EXPECT_EQ(preferences.getBool("number"), std::nullopt);
}

TEST(QtPreferencesStore, KeysAreIndependent) {
    QTemporaryDir dir;
    QtPreferencesStore preferences(dir.filePath("prefs.ini"));
    ASSERT_TRUE(preferences.setInt("server_port", 9000));
    ASSERT_TRUE(preferences.setBool("migration_popup_shown", true));
    ASSERT_TRUE(preferences.remove("server_port"));
    EXPECT_EQ(preferences.getInt("server_port"), std::nullopt);
    EXPECT_EQ(preferences.getBool("migration_popup_shown"), true);
}

// Where the settings cannot be written, wherever the user's files are and whoever runs the
// program (root reads past file permissions, so the cases block the path itself).
struct UnwritableCase {
    const char* name;
    // Makes `file` unwritable inside `dir`.
    void (*block)(const QDir& dir, const QString& file);
};

class QtPreferencesStoreUnwritable : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(QtPreferencesStoreUnwritable, EveryWriteFailsSayingWhereAndTheOldValueComesBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath("config/prefs.ini");
    {
        QtPreferencesStore before(file);
        // These writes create the config folder and the file, which the block function then
        // replaces.
        ASSERT_TRUE(before.setInt("server_port", 8081));
        ASSERT_TRUE(before.setString("theme_mode", "light"));
    }
    GetParam().block(QDir(dir.path()), file);

    QtPreferencesStore preferences(file);
    QStringList told;
    QObject::connect(&preferences, &PreferencesStore::writeFailed,
                     [&](const QString& reason) { told << reason; });
    // The removal names a key that was never set; it too must report the failure.
    const Result<void> writes[] = {
        preferences.setInt("server_port", 9100), preferences.setString("theme_mode", "dark"),
        preferences.setBool("migration_popup_shown", true), preferences.remove("app_locale")};
    for (const Result<void>& written : writes) {
        EXPECT_FALSE(written);
        EXPECT_TRUE(written.reason().contains(file)) << written.reason().toStdString();
    }
    EXPECT_EQ(told.size(), 4);
    // The session goes on with the new values.
    EXPECT_EQ(preferences.getInt("server_port"), 9100);
    EXPECT_EQ(preferences.getString("theme_mode"), "dark");
}

INSTANTIATE_TEST_SUITE_P(Ways, QtPreferencesStoreUnwritable,
                         ::testing::Values(
                             // The file's folder is a file: nothing can be made in it.
                             UnwritableCase{"FolderIsAFile",
                                            [](const QDir& dir, const QString&) {
                                                ASSERT_TRUE(QDir(dir.filePath("config")).removeRecursively());
                                                QFile blocker(dir.filePath("config"));
                                                ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                                            }},
                             // A folder stands where the file was written: it cannot be replaced.
                             UnwritableCase{"FileIsAFolder",
                                            [](const QDir&, const QString& file) {
                                                ASSERT_TRUE(QFile::remove(file));
                                                // The inner folder keeps the outer one from being
                                                // empty, so a plain rmdir could not clear it away.
                                                ASSERT_TRUE(QDir().mkpath(file + "/inside"));
                                            }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtPreferencesStoreUnwritable, AWriteSucceedsAgainOnceTheFileCanBeWritten) {
    QTemporaryDir dir;
    const QString file = dir.filePath("config/prefs.ini");
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QtPreferencesStore preferences(file);
    // Refused on disk but kept by the store: the last check looks for this 9100.
    EXPECT_FALSE(preferences.setInt("server_port", 9100));

    // Frees the path without creating the folder; the store has to make config itself.
    ASSERT_TRUE(blocker.remove());
    EXPECT_TRUE(preferences.setString("theme_mode", "dark"));
    // On the disk, with the value that could not be written before.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("theme_mode=dark")) << text.toStdString();
    EXPECT_TRUE(text.contains("server_port=9100")) << text.toStdString();
}

// A file that would hang the start in open() or fill the memory is moved aside with one line, and
// the start goes on with the defaults; what may be written goes to a new file.
TEST(QtPreferencesStore, AFileThatWouldHangOrFloodTheStartIsSetAside) {
    // make puts the troublesome file in place, and why is the reason expected in the notice.
    // Opening a FIFO to read blocks until a writer comes, and /dev/zero never ends. The last file
    // has 27 bytes of settings and 1048576 of filler, just over the limit; its 9000 must not be
    // read.
    const struct {
        const char* name;
        std::function<void(const QString&)> make;
        const char* why;
    } cases[] = {
        {"FIFO", [](const QString& file) { ASSERT_EQ(::mkfifo(QFile::encodeName(file), 0600), 0); },
         "it is not a regular file"},
        {"LinkToAnEndlessDevice", [](const QString& file) { ASSERT_TRUE(QFile::link("/dev/zero", file)); },
         "it is not a regular file"},
        {"OverOneMegabyte",
         [](const QString& file) {
             QFile big(file);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             big.write("[General]\nserver_port=9000\n");
             big.write(QByteArray(1024 * 1024, ';'));
         },
         "it is larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("prefs.ini");
        c.make(file);
        // An ASSERT inside make ends only that lambda, so the test checks here that the file is
        // there.
        ASSERT_TRUE(QFileInfo(file).isSymLink() || QFileInfo::exists(file));

        // Begins before the store is constructed, to catch what it prints while opening the file.
        testing::internal::CaptureStdout();
        // Results are kept and checked after the capture ends; a failure message printed during it
        // would land in the captured text.
        std::optional<int> port;
        bool empty = false;
        Result<void> written;
        {
            QtPreferencesStore preferences(file);
            port = preferences.getInt("server_port");
            empty = preferences.isEmpty();
            written = preferences.setInt("server_port", 9100);
        }
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

        EXPECT_EQ(port, std::nullopt);
        EXPECT_TRUE(empty);
        EXPECT_TRUE(written);
        // Compared whole, so a second line or other output would fail too. arg() with both strings
        // fills the two %1 and the %2 in one pass.
        EXPECT_EQ(out, QStringLiteral(
                           "⚠️ Settings file %1 set aside as %1.set-aside: %2; starting with defaults\n")
                           .arg(file, c.why));
        const QFileInfo aside(file + ".set-aside");
        EXPECT_TRUE(aside.isSymLink() || aside.exists());
        // A regular file, not a link: the write did not go through to the old target.
        EXPECT_TRUE(QFileInfo(file).isFile() && !QFileInfo(file).isSymLink());
        EXPECT_EQ(QtPreferencesStore(file).getInt("server_port"), 9100);
    }
}

TEST(QtPreferencesStore, AFileOfOneMegabyteIsRead) {
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.ini");
    QFile full(file);
    ASSERT_TRUE(full.open(QIODevice::WriteOnly));
    const QByteArray head = "[General]\nserver_port=9000\n";
    // 27 bytes of head, 1048548 semicolons and a newline make exactly 1048576: 1 MB itself is not
    // over the limit.
    full.write(head + QByteArray(1024 * 1024 - head.size() - 1, ';') + "\n");
    full.close();
    ASSERT_EQ(QFileInfo(file).size(), 1024 * 1024);
    EXPECT_EQ(QtPreferencesStore(file).getInt("server_port"), 9000);
    EXPECT_FALSE(QFileInfo::exists(file + ".set-aside"));
}

#ifndef Q_OS_MACOS
TEST(QtPreferencesStore, DefaultLocationIsInTheUsersConfigurationDirectory) {
    // The default path is made from both names, so they are set before the store is constructed.
    QCoreApplication::setOrganizationName("Halvane Test Org");
    QCoreApplication::setApplicationName("Halvane Test");
    QtPreferencesStore preferences;
    ASSERT_TRUE(preferences.setInt("server_port", 9001));
    // Needs XDG_CONFIG_HOME in the environment: unset, it reads as empty and the path would start
    // at the root.
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Halvane Test Org/Halvane Test.ini";
    EXPECT_EQ(preferences.location(), expected);
    EXPECT_TRUE(QFile::exists(expected));
}
#endif

} // namespace
