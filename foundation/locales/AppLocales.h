#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The selectable languages, in the order of the language list.
struct AppLocale {
    QString key;    // "english"
    QString locale; // "en"
    QString name;   // "English", in the language itself
};

class AppLocales {
public:
    static const QList<AppLocale>& all();
    // The language codes in table order: en, es, ca, fr, de, it, pt, ru, tr, hi, zh.
    static QStringList locales();

    // The key of the first row with this locale; "english" when none has it.
    static QString keyByLocale(const QString& locale);
    // The display name of the row with this key; empty for a key not in the table.
    static QString name(const QString& key);
};
