#include "app/services/docs/DocsService.h"

#include "foundation/services/LoggerService.h"
#include "foundation/services/RemoteConfigService.h"
#include "platform/UrlOpener.h"

#include <QDir>

namespace {

const QString kTag = QStringLiteral("DocsService");

} // namespace

DocsService::DocsService(RemoteConfigService& remoteConfig, LoggerService& logger, UrlOpener& urlOpener,
                         QUrl builtInBase, QObject* parent)
    : QObject(parent)
    , _remoteConfig(remoteConfig)
    , _logger(logger)
    , _urlOpener(urlOpener)
    , _builtInBase(std::move(builtInBase)) {}

QCoro::Task<Result<void>> DocsService::openDocs(QString language) {
    const QUrl url = buildIndexUrl(language);
    const QString text = url.toString();
    _logger.log(QStringLiteral("Opening docs in browser: %1").arg(text), kTag, LogLevel::info);
    // A system with no program for files (no xdg-open) takes nothing, though it said it could.
    if (_urlOpener.canOpen(url) && _urlOpener.open(url))
        co_return {};
    _logger.log(QStringLiteral("Failed to open docs URL: %1").arg(text), kTag, LogLevel::error);
    co_return Failure{url.isLocalFile() ? url.toLocalFile() : text};
}

QUrl DocsService::buildIndexUrl(const QString& language) const {
    const QString remote = _remoteConfig.getString(kDocsPathKey);
    if (!remote.isEmpty())
        return QUrl(remote + u'/' + language + u'/');
    if (!_builtInBase.isLocalFile())
        return QUrl(_builtInBase.toString() + u'/' + language + u'/');
    // A browser lists a local folder instead of opening its index page, so the bundled guide is
    // opened at its page; a language it lacks opens in English.
    const QString folder = _builtInBase.toLocalFile();
    const QString chosen = QDir(folder + u'/' + language).exists() ? language : QStringLiteral("en");
    return QUrl::fromLocalFile(folder + u'/' + chosen + QStringLiteral("/index.html"));
}
