#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The texts of one language by dotted key.
using TranslationTable = QHash<QString, QString>;

// Reads a translation file: a JSON object whose nested objects form dotted keys
// ({"tray": {"open": "Open"}} gives "tray.open"). Fails for bytes that are not such an object or
// hold a value that is neither a text nor an object.
Result<TranslationTable> parseTranslationTable(const QByteArray& json);
