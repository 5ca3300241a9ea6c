#include "platform/PreferencesStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace {

using Value = std::variant<bool, int, QString>;

// "Bool0", "Int3", "String7": the kind and the case's index, for test names.
std::string caseName(const ::testing::TestParamInfo<Value>& info) {
    static const char* const kinds[] = {"Bool", "Int", "String"};
    return kinds[info.param.index()] + std::to_string(info.index);
}

void store(PreferencesStore& preferences, const QString& key, const Value& value) {
    if (const auto* b = std::get_if<bool>(&value))
        preferences.setBool(key, *b);
    else if (const auto* i = std::get_if<int>(&value))
        preferences.setInt(key, *i);
    else
        preferences.setString(key, std::get<QString>(value));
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
    QTemporaryDir dir;
    QString file = dir.filePath("prefs.ini");
};

TEST_P(PreferencesStoreValue, AbsentSetPersistedAndRemoved) {
    const Value value = GetParam();
    const QString key = "some_key";
    {
        QtPreferencesStore preferences(file);
        EXPECT_EQ(read(preferences, key, value), std::nullopt);
        store(preferences, key, value);
        EXPECT_EQ(read(preferences, key, value), value);
    }
    {
        QtPreferencesStore reopened(file);
        EXPECT_EQ(read(reopened, key, value), value);
        reopened.remove(key);
        EXPECT_EQ(read(reopened, key, value), std::nullopt);
    }
    QtPreferencesStore afterRemoval(file);
    EXPECT_EQ(read(afterRemoval, key, value), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PreferencesStoreValue,
                         ::testing::Values(Value(true), Value(false), Value(0), Value(-1), Value(8081),
                                           Value(2147483647), Value(QString()), Value(QString("light")),
                                           Value(QString("héllo ✅, with = and ; and \"quotes\""))),
                         caseName);

TEST(QtPreferencesStore, ValueOfAnotherKindReadsAsAbsent) {
    QTemporaryDir dir;
    QtPreferencesStore preferences(dir.filePath("prefs.ini"));
    preferences.setString("text", "not a number");
    preferences.setBool("flag", true);
    preferences.setInt("number", 1);
    EXPECT_EQ(preferences.getInt("text"), std::nullopt);
    EXPECT_EQ(preferences.getBool("text"), std::nullopt);
    EXPECT_EQ(preferences.getInt("flag"), std::nullopt);
    EXPECT_EQ(preferences.getBool("number"), std::nullopt);
}

TEST(QtPreferencesStore, KeysAreIndependent) {
    QTemporaryDir dir;
    QtPreferencesStore preferences(dir.filePath("prefs.ini"));
    preferences.setInt("server_port", 9000);
    preferences.setBool("migration_popup_shown", true);
    preferences.remove("server_port");
    EXPECT_EQ(preferences.getInt("server_port"), std::nullopt);
    EXPECT_EQ(preferences.getBool("migration_popup_shown"), true);
}

#ifndef Q_OS_MACOS
TEST(QtPreferencesStore, DefaultLocationIsInTheUsersConfigurationDirectory) {
    QCoreApplication::setOrganizationName("Halvane Test Org");
    QCoreApplication::setApplicationName("Halvane Test");
    QtPreferencesStore preferences;
    preferences.setInt("server_port", 9001);
    const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Halvane Test Org/Halvane Test.ini";
    EXPECT_EQ(preferences.location(), expected);
    EXPECT_TRUE(QFile::exists(expected));
}
#endif

} // namespace
