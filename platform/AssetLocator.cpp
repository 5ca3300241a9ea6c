/*
 * Joins asset names to one resource folder, whose path is tidied once at construction.
 */
#include "platform/AssetLocator.h"

#include <QFileInfo>

AssetLocator::AssetLocator(QString resourcesDir)
    : _resourcesDir(std::move(resourcesDir)) {
    // Stops at one character so the root "/" survives; "/a/Resources//" becomes "/a/Resources".
    while (_resourcesDir.size() > 1 && _resourcesDir.endsWith(QLatin1Char('/')))
        _resourcesDir.chop(1);
}

AssetLocator AssetLocator::forExecutable(const QString& executablePath, const QString& contentsDir) {
    if (contentsDir.isEmpty())
        return AssetLocator(QFileInfo(executablePath).absolutePath());
    return AssetLocator(contentsDir + QStringLiteral("/Resources"));
}

QString AssetLocator::path(const QString& name) const {
    QString relative = name;
    // "/assets/a.json" and "assets/a.json" must give the same path.
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return _resourcesDir + QLatin1Char('/') + relative;
}
