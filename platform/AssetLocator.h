#pragma once

#include <QString>

// Finds the files shipped in the bundle's Contents/Resources: the assets under "assets/..."
// and the resource files beside them (endpoints, documentation).
class AssetLocator {
public:
    explicit AssetLocator(QString resourcesDir);

    // The bundle's Resources folder of the executable at `executablePath`
    // (<...>/Contents/MacOS/<name>); outside a bundle, the executable's own folder.
    static AssetLocator forExecutable(const QString& executablePath, const QString& contentsDir);

    const QString& resourcesDir() const { return _resourcesDir; }
    // `name` as the assets are named in the code: "assets/translations/es.json".
    QString path(const QString& name) const;

private:
    QString _resourcesDir;
};
