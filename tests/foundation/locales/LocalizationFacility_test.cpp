/*
 * Checks how the interface language is picked, remembered, changed and served to text lookups and
 * widgets. The fixture builds a loader over the test assets and a facility over that loader, then
 * hands the facility to the service, where load errors end up and are logged. The chosen language
 * is kept in a preferences file, so a second facility in the same test finds it. Texts can be
 * looked up once ensureInitialized(), the service's init() or setLocale() has run.
 */
#include "foundation/locales/AppLocales.h"
#include "foundation/locales/LocalizationFacility.h"
#include "foundation/locales/SafeAssetLoader.h"
#include "foundation/locales/Translate.h"
#include "foundation/services/LocalizationService.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/RecordingLogger.h"

#include <QEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::RecordingLogger;
using halvane::test::spinUntil;

namespace {

// A label that reads its text again on every language change, as every screen does.
class TrayOpenLabel : public QLabel {
public:
    // The first text has to be read here, because changeEvent() refreshes it only when a later
    // language change arrives.
    TrayOpenLabel() { retranslate(); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            retranslate();
        }
        // The base class still needs the event, since QLabel reacts to other changes, such as a
        // new font, by itself.
        QLabel::changeEvent(event);
    }

public:
    int languageChanges = 0;

private:
    void retranslate() { setText(locales::text("tray.open")); }
};

class LocalizationFacilityTest : public testing::Test {
protected:
    // Each call destroys the loader made by the call before, so tests let go of one facility
    // before they make the next. The caller owns the result and the service gets only a raw
    // pointer, so init() on the service needs the returned facility to be still alive.
    std::unique_ptr<LocalizationFacility>
    makeFacility(QString systemLanguage = QStringLiteral("en_US.UTF-8"),
                 QString resources = QStringLiteral(HALVANE_FOUNDATION_FIXTURES)) {
        loader = std::make_unique<SafeAssetLoader>(AssetLocator(resources), service);
        auto facility = std::make_unique<LocalizationFacility>(
            preferences, *loader, AppLocales::locales(), QStringLiteral("en"),
            QStringLiteral("assets/translations"), [systemLanguage] { return systemLanguage; });
        service.setFacility(facility.get());
        return facility;
    }

    // The order of these members matters: preferences takes its path from dir and service takes
    // logger, so each must be declared after what it uses. Destruction runs in reverse, so the
    // store is gone before the directory is removed.
    QTemporaryDir dir;
    QtPreferencesStore preferences{dir.filePath("prefs.ini")};
    RecordingLogger logger;
    LocalizationService service{logger, AppLocales::locales()};
    std::unique_ptr<SafeAssetLoader> loader;
};

} // namespace

TEST_F(LocalizationFacilityTest, StartsInTheSystemLanguageWhenSupportedElseEnglish) {
    struct Case {
        const char* system;
        const char* start;
    };
    // Only the language part counts: "de_DE.UTF-8" gives "de", and "pt-BR" with a hyphen gives
    // "pt". Japanese is not in the table, and "C" and an empty string name no language, so these
    // three start in English.
    for (const Case& c : {Case{"de_DE.UTF-8", "de"}, Case{"es", "es"}, Case{"ja_JP.UTF-8", "en"},
                          Case{"C", "en"}, Case{"", "en"}, Case{"pt-BR", "pt"}}) {
        auto facility = makeFacility(QString::fromLatin1(c.system));
        EXPECT_EQ(facility->startLocale(), QString::fromLatin1(c.start)) << c.system;
    }
}

TEST_F(LocalizationFacilityTest, SystemLanguageFollowsTheEnvironment) {
    const QByteArray saved[] = {qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    // In POSIX, LC_ALL overrides LC_MESSAGES, which overrides LANG. Both are cleared first, or a
    // value from the machine that runs the tests could decide the result.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", "de_DE.UTF-8");
    EXPECT_EQ(LocalizationFacility::systemLanguage(), "de_DE.UTF-8");
    auto facility = std::make_unique<LocalizationFacility>(
        preferences,
        *(loader = std::make_unique<SafeAssetLoader>(AssetLocator(HALVANE_FOUNDATION_FIXTURES), service)),
        AppLocales::locales());
    EXPECT_EQ(facility->startLocale(), "de");
    // The facility is not rebuilt here: startLocale() reads the environment again at each call, so
    // the same object answers "de", "fr" and then "en".
    qputenv("LC_MESSAGES", "fr_FR.UTF-8");
    EXPECT_EQ(facility->startLocale(), "fr") << "LC_MESSAGES beats LANG";
    qputenv("LANG", "ja_JP.UTF-8");
    qunsetenv("LC_MESSAGES");
    EXPECT_EQ(facility->startLocale(), "en");

    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        // A null array means the variable was not set at all, which is different from set but
        // empty, so it has to be unset again.
        if (saved[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], saved[i]);
    }
}

TEST_F(LocalizationFacilityTest, RemembersTheChoiceAcrossStarts) {
    {
        // The inner scope ends the first facility before the second is made, so the choice can
        // pass between them only through the shared preferences.
        auto facility = makeFacility(QStringLiteral("de_DE"));
        await(facility->ensureInitialized());
        EXPECT_EQ(facility->locale(), "de");
        EXPECT_TRUE(facility->setLocale(QStringLiteral("es")));
        EXPECT_FALSE(facility->setLocale(QStringLiteral("ja"))) << "not a supported language";
        EXPECT_EQ(facility->locale(), "es");
    }
    auto restarted = makeFacility(QStringLiteral("de_DE"));
    // The stored "es" wins over the system's German, and it is known before ensureInitialized()
    // has loaded a table.
    EXPECT_EQ(restarted->startLocale(), "es");
    await(restarted->ensureInitialized());
    EXPECT_EQ(locales::text("tray.open"), "Abrir Halvane");
}

TEST_F(LocalizationFacilityTest, AnsweredFromTheTableInEveryContextAndAMissingKeyShowsTheKey) {
    auto facility = makeFacility(QStringLiteral("de_DE"));
    await(facility->ensureInitialized());
    EXPECT_EQ(locales::text("tray.open"), "Halvane öffnen");
    // The context name plays no part in the lookup: the key alone finds the text.
    EXPECT_EQ(QCoreApplication::translate("another context", "tray.exit"), "Beenden");
    EXPECT_EQ(locales::text("no.such.key"), "no.such.key");

    ASSERT_TRUE(facility->setLocale(QStringLiteral("es")));
    // A key absent from the current table is not looked up in the default language, and it does
    // not count as a load error either, as the next two checks show.
    EXPECT_EQ(locales::text("status.serverRunning"), "status.serverRunning") << "the raw key, not English";
    EXPECT_FALSE(service.loadError());
    EXPECT_TRUE(logger.entries.isEmpty());
}

TEST_F(LocalizationFacilityTest, ALanguageChangeRedrawsAWidgetAtOnce) {
    auto facility = makeFacility(QStringLiteral("en"));
    await(facility->ensureInitialized());
    TrayOpenLabel label;
    label.show();
    EXPECT_EQ(label.text(), "Open Halvane");

    ASSERT_TRUE(facility->setLocale(QStringLiteral("de")));
    // Qt posts the language change to widgets, so the label has its new text only after events
    // have been processed.
    EXPECT_TRUE(spinUntil([&] { return label.text() == "Halvane öffnen"; }));
    // Kept for comparison with the English picture below, which shows that the pixels changed and
    // not just the text property.
    const QImage german = label.grab().toImage();

    ASSERT_TRUE(facility->setLocale(QStringLiteral("en")));
    EXPECT_TRUE(spinUntil([&] { return label.text() == "Open Halvane"; }));
    EXPECT_NE(label.grab().toImage(), german) << "the drawn text changed too";
}

TEST_F(LocalizationFacilityTest, AMissingTranslationFileIsReportedOnceAndShowsRawKeys) {
    auto facility = makeFacility(QStringLiteral("it_IT"));
    await(service.init());
    // The language stays "it" although its file is missing; there is no switch to English.
    EXPECT_EQ(facility->locale(), "it");
    EXPECT_EQ(locales::text("tray.open"), "tray.open");
    ASSERT_TRUE(service.loadError());
    EXPECT_TRUE(service.loadError()->contains("assets/translations/it.json"))
        << service.loadError()->toStdString();

    // Two entries, the warning and then the success line: a table that cannot be loaded does not
    // make init() fail.
    ASSERT_EQ(logger.entries.size(), 2);
    EXPECT_EQ(logger.entries[0].message, "⚠️ Translation load error: " + *service.loadError());
    EXPECT_EQ(logger.entries[0].tag, "Localization Service");
    EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
    EXPECT_TRUE(logger.contains("✅ Localization Service initialized", LogLevel::success));
}

TEST_F(LocalizationFacilityTest, ABrokenTranslationFileIsReportedAndShowsRawKeys) {
    auto facility = makeFacility(QStringLiteral("en"));
    await(facility->ensureInitialized());
    EXPECT_FALSE(service.loadError());

    // True means that the language was accepted, not that its file could be read. The raw key
    // below also shows that no text of the English table loaded before is left in use.
    ASSERT_TRUE(facility->setLocale(QStringLiteral("fr")));
    EXPECT_EQ(locales::text("tray.open"), "tray.open");
    ASSERT_TRUE(service.loadError());
    EXPECT_TRUE(service.loadError()->contains("assets/translations/fr.json"));
    EXPECT_EQ(logger.messages(), QStringList{"⚠️ Translation load error: " + *service.loadError()});
}

TEST_F(LocalizationFacilityTest, ServiceInitWithoutFacilityLogsTheFailure) {
    // The failure is logged and not thrown, so await() returns normally. The check covers only the
    // start of the message, up to the line break after the reason.
    await(service.init());
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_TRUE(logger.entries[0].message.startsWith(
        "❌ Localization Service failed to initialize: no localization facility is set up\n"));
    EXPECT_EQ(logger.entries[0].tag, "Localization Service");
    EXPECT_EQ(logger.entries[0].level, LogLevel::error);
}
