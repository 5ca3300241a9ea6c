#pragma once

#include <QCoreApplication>
#include <QString>
#include <initializer_list>
#include <utility>

// Every text of the screens and the tray is a dotted localization key ("status.serverRunning").
// The installed translator answers it from the current language's table; with no table, or a
// key the table lacks, the key itself is shown. Widgets read their texts again on
// QEvent::LanguageChange, so a language change redraws them at once.
namespace locales {

inline QString text(const char* key) {
    return QCoreApplication::translate("halvane", key);
}

// The translated text with its named placeholders filled: {"version", "2.2.0"} replaces
// "{version}".
inline QString text(const char* key, std::initializer_list<std::pair<QString, QString>> values) {
    QString result = text(key);
    for (const auto& [name, value] : values)
        result.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return result;
}

} // namespace locales
