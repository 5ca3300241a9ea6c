#pragma once

#include "foundation/locales/TranslationTable.h"

#include <QTranslator>

// Answers every translation request, whatever its context, from one language's table. A key the
// table lacks gets a null answer, so Qt shows the key itself. Never empty, so installing it
// always sends QEvent::LanguageChange.
class JsonTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;

    void setTable(TranslationTable table, QString language);
    const TranslationTable& table() const { return _table; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
    const QString& locale() const { return _language; }

private:
    TranslationTable _table;
    QString _language;
};
