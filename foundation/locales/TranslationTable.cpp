/*
 * Parses the JSON text, then walks its object tree and collects the texts under dotted keys.
 * Problems come back as a `Failure` with a reason, not as an exception.
 */
#include "foundation/locales/TranslationTable.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Recurses with the path so far as prefix: {"a": {"b": {"c": "X"}}} is visited with "", "a" and
// "a.b", and stores "a.b.c".
Result<void> flatten(const QJsonObject& object, const QString& prefix, TranslationTable& out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject()) {
            if (Result<void> nested = flatten(it->toObject(), key, out); !nested)
                return nested;
        } else if (it->isString()) {
            out.insert(key, it->toString());
        } else {
            // Numbers, booleans, nulls and arrays end up here, and one of them rejects the whole
            // file.
            return Failure{QStringLiteral("the value of \"%1\" is not a text").arg(key)};
        }
    }
    return {};
}

} // namespace

Result<TranslationTable> parseTranslationTable(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure{
            QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)};
    if (!document.isObject())
        return Failure{QStringLiteral("not a JSON object")};
    TranslationTable table;
    // `table` may be partly filled when this fails; it is local, so no partial result gets out.
    if (const Result<void> flattened = flatten(document.object(), {}, table); !flattened)
        return flattened.failure();
    return table;
}
