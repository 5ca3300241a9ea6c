#pragma once

#include "foundation/locales/TranslationTable.h"

#include <QString>

// Loads the texts of one language for the localization facility.
class TranslationLoader {
public:
    virtual ~TranslationLoader() = default;
    // `path`: the translations path ("assets/translations"); `locale`: a supported locale.
    virtual TranslationTable load(const QString& path, const QString& locale) = 0;
};
