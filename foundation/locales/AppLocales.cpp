/*
 * Holds the fixed language table and searches it row by row, by locale or by key. The lookups
 * share the one list from `all`, so adding a row there is enough to make a language known to them.
 */
#include "foundation/locales/AppLocales.h"

const QList<AppLocale>& AppLocales::all() {
    // Built at the first call and then kept, so the returned reference stays valid for callers
    // that hold it.
    static const QList<AppLocale> table{
        {QStringLiteral("english"), QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("spanish"), QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("catalan"), QStringLiteral("ca"), QStringLiteral("Català")},
        {QStringLiteral("french"), QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("german"), QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("italian"), QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("portuguese"), QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("russian"), QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("turkish"), QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("hindi"), QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("chinese"), QStringLiteral("zh"), QStringLiteral("中文")},
    };
    return table;
}

QStringList AppLocales::locales() {
    QStringList out;
    for (const AppLocale& row : all())
        out << row.locale;
    return out;
}

// The comparison is exact: "pt" gives "portuguese", but "pt_BR" or "PT" matches no row and gives
// "english". Reduce a full locale to its language code first.
QString AppLocales::keyByLocale(const QString& locale) {
    for (const AppLocale& row : all())
        if (row.locale == locale)
            return row.key;
    return QStringLiteral("english");
}

QString AppLocales::name(const QString& key) {
    for (const AppLocale& row : all())
        if (row.key == key)
            return row.name;
    return {};
}
