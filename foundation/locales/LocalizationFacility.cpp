/*
 * Chooses a language, loads its table into a single translator and tells the application. Both
 * `ensureInitialized` and `setLocale` end in `apply`, which replaces the table before anyone is
 * notified. They share `_initialized`, so a choice made before start-up is not replaced by the
 * start language.
 */
#include "foundation/locales/LocalizationFacility.h"

#include "platform/PreferencesStore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>

LocalizationFacility::LocalizationFacility(PreferencesStore& preferences, TranslationLoader& loader,
                                           QStringList supportedLocales, QString fallbackLocale,
                                           QString translationsPath, SystemLanguage systemLanguage,
                                           QObject* parent)
    : QObject(parent)
    , _preferences(preferences)
    , _loader(loader)
    , _supportedLocales(std::move(supportedLocales))
    , _fallbackLocale(std::move(fallbackLocale))
    , _translationsPath(std::move(translationsPath))
    , _systemLanguage(std::move(systemLanguage)) {}

LocalizationFacility::~LocalizationFacility() {
    if (_installed && QCoreApplication::instance())
        QCoreApplication::removeTranslator(&_translator);
}

QCoro::Task<void> LocalizationFacility::ensureInitialized() {
    if (!_initialized) {
        // Set before `apply`, which emits signals synchronously: a listener that calls back in
        // must not start the set-up again.
        _initialized = true;
        apply(startLocale());
    }
    co_return;
}

bool LocalizationFacility::setLocale(const QString& locale) {
    const QString code = languageCode(locale);
    if (!_supportedLocales.contains(code))
        return false;
    // Without this, a later `ensureInitialized` would run `startLocale` and could undo a choice
    // that was not saved.
    _initialized = true;
    const Result<void> saved = _preferences.setString(QString::fromLatin1(kSavedLocaleKey), code);
    // The language changes even when saving failed; the failure is announced afterwards, when the
    // new language is already in use.
    apply(code);
    if (!saved)
        Q_EMIT choiceNotSaved(saved.reason());
    return true;
}

QString LocalizationFacility::startLocale() const {
    // The saved value is checked again, because a language stored earlier may no longer be in the
    // supported list.
    if (const std::optional<QString> saved = _preferences.getString(QString::fromLatin1(kSavedLocaleKey));
        saved && _supportedLocales.contains(languageCode(*saved)))
        return languageCode(*saved);
    const QString system = languageCode(_systemLanguage ? _systemLanguage() : QString());
    if (_supportedLocales.contains(system))
        return system;
    return _fallbackLocale;
}

// Cuts at ".", "@", "_" and "-" in turn, then lowers the case: "de_DE@euro" becomes "de_DE", then
// "de". Text without a separator is only lowered, and empty text stays empty.
QString LocalizationFacility::languageCode(const QString& locale) {
    QString code = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    code = code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return code.toLower();
}

QString LocalizationFacility::systemLanguage() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The first variable that is not empty wins, so LC_ALL overrides LANG. "C" and "POSIX" name no
    // language and count as English.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value == QLatin1String("C") || value == QLatin1String("POSIX") ? QStringLiteral("en")
                                                                                  : value;
    }
#endif
    return QLocale::system().name();
}

void LocalizationFacility::apply(const QString& locale) {
    // The table and `_locale` must be in place first, since widgets re-read their texts during the
    // install or the event below.
    _translator.setTable(_loader.load(_translationsPath, locale), locale);
    _locale = locale;
    if (!_installed) {
        // Installing sends the language change itself. If it fails, the flag stays false and the
        // next `apply` tries again.
        _installed = QCoreApplication::installTranslator(&_translator);
    } else {
        // What installing does: every widget re-reads its texts.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }
    Q_EMIT localeChanged(_locale);
}
