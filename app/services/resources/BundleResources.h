#pragma once

#include "foundation/config/Endpoints.h"
#include "platform/AssetLocator.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

class LoggerService;

// What the application reads from its bundle's Contents/Resources: the assets, the outside
// endpoints and the documentation shipped with it.
class BundleResources {
public:
    explicit BundleResources(AssetLocator assets);

    // The Resources folder of the bundle around the executable (the same bundle paths the
    // operation mode is detected from).
    static BundleResources
    forExecutable(const QString& executablePath = QCoreApplication::applicationFilePath());

    const AssetLocator& assets() const { return _assets; }
    Endpoints loadEndpoints(LoggerService& logger) const;

    // The built-in documentation base: Resources/docs as a file URL, no trailing slash.
    QUrl builtInDocsBase() const;
    // The documentation base the application uses: the configured address when there is one,
    // else the built-in one.
    QUrl docsBase(const Endpoints& endpoints) const;
    // The documentation index for `language`: Resources/docs/<language>/index.html, falling back
    // to English when that language has none.
    QUrl docsIndex(const QString& language) const;

private:
    AssetLocator _assets;
};
