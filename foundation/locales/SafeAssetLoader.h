#pragma once

#include "foundation/locales/TranslationLoader.h"
#include "platform/AssetLocator.h"

class LocalizationService;

// Loads "assets/translations/<language code>.json" from the bundle's assets. A file that is
// missing or broken is reported to LocalizationService and gives an empty table, so the screens
// show the raw keys instead of failing.
class SafeAssetLoader : public TranslationLoader {
public:
    SafeAssetLoader(AssetLocator assets, LocalizationService& localization);

    // `path` is not used: the language code alone names the file.
    TranslationTable load(const QString& path, const QString& locale) override;

    static constexpr const char* kTranslationsPath = "assets/translations";

private:
    AssetLocator _assets;
    LocalizationService& _localization;
};
