#pragma once

#include "foundation/locales/JsonTranslator.h"
#include "foundation/locales/TranslationLoader.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>

class PreferencesStore;

// The application's languages: the start language (the remembered choice, else the system
// language when supported, else the fallback), the user's choice remembered across starts, and
// the current table answering locales::text through an installed JsonTranslator. Every change
// of language sends QEvent::LanguageChange, so widgets re-read their texts at once. A key the
// table lacks shows as the key itself (no fallback translations).
class LocalizationFacility : public QObject {
    Q_OBJECT
public:
    using SystemLanguage = std::function<QString()>;

    static constexpr const char* kSavedLocaleKey = "app_locale";

    LocalizationFacility(PreferencesStore& preferences, TranslationLoader& loader,
                         QStringList supportedLocales, QString fallbackLocale = QStringLiteral("en"),
                         QString translationsPath = QStringLiteral("assets/translations"),
                         SystemLanguage systemLanguage = &LocalizationFacility::systemLanguage,
                         QObject* parent = nullptr);
    ~LocalizationFacility() override;

    // Loads the start language and installs the translator, once; later calls return at once.
    QCoro::Task<void> ensureInitialized();
    bool isInitialized() const { return _initialized; }

    // The current locale; empty until initialised.
    const QString& locale() const { return _locale; }
    const QStringList& supportedLocales() const { return _supportedLocales; }
    const QString& fallbackLocale() const { return _fallbackLocale; }

    // Switches to a supported locale, loads its table and remembers the choice. Returns false,
    // changing nothing, for a locale that is not supported.
    bool setLocale(const QString& locale);

    // The remembered choice, else the system language when supported, else the fallback.
    QString startLocale() const;

    // "pt" of "pt_BR", "pt-BR" or "pt_BR.UTF-8".
    static QString languageCode(const QString& locale);
    // The language of the user's environment: LC_ALL, LC_MESSAGES or LANG on Unix systems other
    // than macOS, else the system locale.
    static QString systemLanguage();

Q_SIGNALS:
    void localeChanged(const QString& locale);
    // The language changed but could not be remembered; the next start uses the old one.
    void choiceNotSaved(const QString& reason);

private:
    void apply(const QString& locale);

    PreferencesStore& _preferences;
    TranslationLoader& _loader;
    QStringList _supportedLocales;
    QString _fallbackLocale;
    QString _translationsPath;
    SystemLanguage _systemLanguage;
    JsonTranslator _translator;
    bool _installed = false;
    bool _initialized = false;
    QString _locale;
};
