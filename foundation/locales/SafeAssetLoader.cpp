/*
 * Turns a locale into a table: its language code names the file, the asset locator gives the path
 * and the parser reads the bytes. A failure to open or to parse is reported and yields an empty
 * table, so the caller cannot tell it from a file without texts.
 */
#include "foundation/locales/SafeAssetLoader.h"

#include "foundation/locales/LocalizationFacility.h"
#include "foundation/services/LocalizationService.h"

#include <QFile>

SafeAssetLoader::SafeAssetLoader(AssetLocator assets, LocalizationService& localization)
    : _assets(std::move(assets))
    , _localization(localization) {}

TranslationTable SafeAssetLoader::load(const QString&, const QString& locale) {
    // "pt_BR" and "pt" both lead to "assets/translations/pt.json".
    const QString name =
        QStringLiteral("%1/%2.json")
            .arg(QLatin1String(kTranslationsPath), LocalizationFacility::languageCode(locale));
    QFile file(_assets.path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        _localization.reportLoadError(
            QStringLiteral("Unable to load asset: \"%1\" (%2)").arg(name, file.errorString()));
        return {};
    }
    const Result<TranslationTable> table = parseTranslationTable(file.readAll());
    if (!table) {
        _localization.reportLoadError(QStringLiteral("Unable to read \"%1\": %2").arg(name, table.reason()));
        return {};
    }
    return table.value();
}
