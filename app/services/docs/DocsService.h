#pragma once

#include "platform/Result.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

class LoggerService;
class RemoteConfigService;
class UrlOpener;

// Opens the user documentation in the browser, in the user's language.
class DocsService : public QObject {
    Q_OBJECT
public:
    static inline const QString kDocsPathKey = QStringLiteral("docs_path_prod");

    // `builtInBase` (no trailing slash) serves when the remote configuration names no base: the
    // guide shipped in the bundle.
    DocsService(RemoteConfigService& remoteConfig, LoggerService& logger, UrlOpener& urlOpener,
                QUrl builtInBase, QObject* parent = nullptr);

    // `language` is the code of the language the screen shows ("es"). Fails, naming where the
    // guide is (a file path or a web address), when no program on this system opens it.
    QCoro::Task<Result<void>> openDocs(QString language);

    // base + "/" + language + "/"; for the guide in the bundle, its page in that language, or in
    // English when it has none.
    QUrl buildIndexUrl(const QString& language) const;

private:
    RemoteConfigService& _remoteConfig;
    LoggerService& _logger;
    UrlOpener& _urlOpener;
    const QUrl _builtInBase;
};
