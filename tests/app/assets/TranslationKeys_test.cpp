/*
 * Loads the translation files from the source assets and compares each language with English.
 * load() parses a file and flatten() turns it into a table of dotted keys; the parameterised test
 * then checks keys in both directions, texts and placeholders. Two further tests look at the
 * directory's file list and at one English text. kLanguages supplies both the test parameters and
 * the expected file names, so a language's entry and its file have to be added or removed
 * together.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>
#include <set>
#include <string>

// Every language file must answer every key the English file has: a missing key shows up on
// screen as the raw key, a lost {placeholder} as a text without its value.
namespace {

const char* const kLanguages[] = {"en", "es", "ca", "fr", "de", "it", "pt", "ru", "tr", "hi", "zh"};

QString translationsDir() {
    // The macro must expand to a string literal, since it is joined to the next one at compile
    // time.
    return QStringLiteral(HALVANE_SOURCE_ASSETS_DIR "/translations");
}

// Nested objects become dotted keys; a leaf that is not a text is kept as a null QString so
// the test can name it.
void flatten(const QJsonObject& object, const QString& prefix, QMap<QString, QString>& out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it.value().isObject())
            flatten(it.value().toObject(), key, out);
        else
            out.insert(key, it.value().isString() ? it.value().toString() : QString());
    }
}

// Empty map with the parse error in `error` when the file is unreadable or not a JSON object.
QMap<QString, QString> load(const QString& language, QString& error) {
    QFile file(translationsDir() + QLatin1Char('/') + language + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = parseError.errorString();
        return {};
    }
    QMap<QString, QString> table;
    flatten(document.object(), QString(), table);
    return table;
}

// Collects names with their braces, such as "{version}". As a set it ignores order and repetition,
// so a translation may move a placeholder or use it twice. Something like "{0}" does not match the
// pattern and is not compared.
std::set<std::string> placeholders(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\{[A-Za-z_][A-Za-z0-9_]*\\}"));
    std::set<std::string> names;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured().toStdString());
    return names;
}

class TranslationKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(TranslationKeys, MatchEnglishKeysWithTextsAndPlaceholders) {
    QString error;
    const QMap<QString, QString> english = load(QStringLiteral("en"), error);
    // Stops here on an empty table, because the loops below would have little or nothing to
    // compare.
    ASSERT_FALSE(english.isEmpty()) << "en.json: " << error.toStdString();
    const QString language = QString::fromLatin1(GetParam());
    const QMap<QString, QString> table = load(language, error);
    ASSERT_FALSE(table.isEmpty()) << language.toStdString() << ".json: " << error.toStdString();

    for (auto it = english.begin(); it != english.end(); ++it)
        EXPECT_TRUE(table.contains(it.key())) << "missing " << it.key().toStdString();
    for (auto it = table.begin(); it != table.end(); ++it) {
        const std::string key = it.key().toStdString();
        EXPECT_TRUE(english.contains(it.key())) << "not in en.json: " << key;
        // flatten() stores a number, array or other non-text leaf as a null QString, which fails
        // this check and the next one.
        EXPECT_FALSE(it.value().isNull()) << "not a text: " << key;
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << "empty: " << key;
        if (english.contains(it.key())) {
            EXPECT_EQ(placeholders(it.value()), placeholders(english.value(it.key())))
                << "placeholders differ: " << key;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, TranslationKeys, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param); });

TEST(TranslationFiles, OneFilePerLanguageAndNoOther) {
    std::set<std::string> expected;
    for (const char* language : kLanguages)
        expected.insert(std::string(language) + ".json");
    std::set<std::string> present;
    // QDir::Files leaves out subdirectories, and hidden files are not listed without QDir::Hidden.
    for (const QString& name : QDir(translationsDir()).entryList(QDir::Files))
        present.insert(name.toStdString());
    EXPECT_EQ(present, expected);
}

TEST(TranslationFiles, EnglishVersionTextNamesItsPlaceholder) {
    QString error;
    const QMap<QString, QString> english = load(QStringLiteral("en"), error);
    // value() gives an empty QString for an absent key, so a failed load or a renamed key fails
    // here too.
    EXPECT_TRUE(english.value(QStringLiteral("update.currentVersion")).contains(QStringLiteral("{version}")));
}

} // namespace
