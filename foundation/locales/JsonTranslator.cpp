/*
 * Answers Qt's lookups from a table that can be replaced while installed; context, disambiguation
 * and plural count play no part in the result.
 */
#include "foundation/locales/JsonTranslator.h"

void JsonTranslator::setTable(TranslationTable table, QString language) {
    _table = std::move(table);
    _language = std::move(language);
}

QString JsonTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    if (!sourceText)
        return {};
    const auto it = _table.constFind(QString::fromUtf8(sourceText));
    return it == _table.constEnd() ? QString() : *it;
}
