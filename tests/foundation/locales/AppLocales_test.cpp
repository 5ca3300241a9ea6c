/*
 * Pins the table of supported languages with its order, its lookups and their fallbacks, and
 * checks how nested JSON becomes a flat table of dotted keys or is refused with a reason.
 */
#include "foundation/locales/AppLocales.h"
#include "foundation/locales/TranslationTable.h"

#include <gtest/gtest.h>

TEST(AppLocalesTest, TableInItsOrderWithTheDisplayNames) {
    const QStringList expected{"english/en/English",      "spanish/es/Español", "catalan/ca/Català",
                               "french/fr/Français",      "german/de/Deutsch",  "italian/it/Italiano",
                               "portuguese/pt/Português", "russian/ru/Русский", "turkish/tr/Türkçe",
                               "hindi/hi/हिन्दी",          "chinese/zh/中文"};
    QStringList rows;
    // Joining each row as key/locale/name lets one comparison cover order, row count and all three
    // fields.
    for (const AppLocale& row : AppLocales::all())
        rows << row.key + "/" + row.locale + "/" + row.name;
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(AppLocales::locales(),
              (QStringList{"en", "es", "ca", "fr", "de", "it", "pt", "ru", "tr", "hi", "zh"}));
}

TEST(AppLocalesTest, LookupsWithTheirDefaults) {
    EXPECT_EQ(AppLocales::keyByLocale("ca"), "catalan");
    EXPECT_EQ(AppLocales::keyByLocale("zh"), "chinese");
    // An unsupported or empty locale falls back to "english", while an unknown key passed to
    // name() gives an empty string.
    EXPECT_EQ(AppLocales::keyByLocale("ja"), "english");
    EXPECT_EQ(AppLocales::keyByLocale(""), "english");
    EXPECT_EQ(AppLocales::name("hindi"), "हिन्दी");
    EXPECT_EQ(AppLocales::name("klingon"), "");
}

TEST(TranslationTableTest, NestedObjectsBecomeDottedKeys) {
    const Result<TranslationTable> table =
        parseTranslationTable(R"({"tray": {"open": "Open", "menu": {"exit": "Exit"}}, "title": "T"})");
    ASSERT_TRUE(table.ok()) << table.reason().toStdString();
    EXPECT_EQ(*table, (TranslationTable{{"tray.open", "Open"}, {"tray.menu.exit", "Exit"}, {"title", "T"}}));
}

TEST(TranslationTableTest, RefusesWhatIsNotATableOfTexts) {
    // In turn: JSON that is cut off, an array at the root, a number as a value, an array below a
    // nested object, and empty input.
    for (const char* json : {"{\"a\": ", "[\"a\"]", "{\"a\": 1}", "{\"a\": {\"b\": [\"x\"]}}", ""}) {
        const Result<TranslationTable> table = parseTranslationTable(json);
        EXPECT_FALSE(table.ok()) << json;
        EXPECT_FALSE(table.reason().isEmpty()) << json;
    }
}
