#include "foundation/locales/TranslationTable.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool flatten(const QJsonObject& object, const QString& prefix, TranslationTable& out, QString* error) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it->isObject()) {
            if (!flatten(it->toObject(), key, out, error))
                return false;
        } else if (it->isString()) {
            out.insert(key, it->toString());
        } else {
            if (error)
                *error = QStringLiteral("the value of \"%1\" is not a text").arg(key);
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<TranslationTable> parseTranslationTable(const QByteArray& json, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    TranslationTable table;
    if (!flatten(document.object(), {}, table, error))
        return std::nullopt;
    return table;
}
