/*
 * Turns names of bundled files into paths and URLs through one AssetLocator, and lets a configured
 * documentation address take the place of the built-in folder.
 */
#include "app/services/resources/BundleResources.h"

#include "app/core/AppModeService.h"

#include <QFileInfo>

BundleResources::BundleResources(AssetLocator assets)
    : _assets(std::move(assets)) {}

BundleResources BundleResources::forExecutable(const QString& executablePath) {
    return BundleResources(
        AssetLocator::forExecutable(executablePath, AppModeService::macOSContentsDir(executablePath)));
}

Endpoints BundleResources::loadEndpoints(LoggerService& logger) const {
    return Endpoints::load(_assets.path(QString::fromLatin1(Endpoints::kFileName)), logger);
}

QUrl BundleResources::builtInDocsBase() const {
    return QUrl::fromLocalFile(_assets.path(QStringLiteral("docs")));
}

QUrl BundleResources::docsBase(const Endpoints& endpoints) const {
    if (endpoints.docsBaseUrl.isEmpty())
        return builtInDocsBase();
    // Joined with "/" and the language later.
    QString base = endpoints.docsBaseUrl.toString();
    // Drops every trailing slash, so "docs//" becomes "docs" and the later join does not double
    // it.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base);
}

QUrl BundleResources::docsIndex(const QString& language) const {
    const QString index = _assets.path(QStringLiteral("docs/%1/index.html").arg(language));
    // The language becomes one folder name in the path; with a slash or ".." in it, English is
    // used. The English index is returned without checking that it exists.
    if (!language.contains(QLatin1Char('/')) && !language.contains(QLatin1String("..")) &&
        QFileInfo::exists(index))
        return QUrl::fromLocalFile(index);
    return QUrl::fromLocalFile(_assets.path(QStringLiteral("docs/en/index.html")));
}
