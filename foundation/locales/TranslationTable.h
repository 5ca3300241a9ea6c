#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

// The texts of one language by dotted key.
using TranslationTable = QHash<QString, QString>;

// Reads a translation file: a JSON object whose nested objects form dotted keys
// ({"tray": {"open": "Open"}} gives "tray.open"). None, with `error` set, for bytes that are not
// such an object or hold a value that is neither a text nor an object.
std::optional<TranslationTable> parseTranslationTable(const QByteArray& json, QString* error = nullptr);
