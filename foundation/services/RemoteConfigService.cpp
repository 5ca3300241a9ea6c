/*
 * Serves configuration strings from a client that the factory creates in `init`. Bundled defaults
 * are loaded into that client first, then a fetch is started that `init` does not await. Trouble
 * with the defaults or the fetch only produces a warning, whereas a missing client makes `init`
 * throw.
 */
#include "foundation/services/RemoteConfigService.h"

#include "foundation/services/LoggerService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace {

const QString tag = QStringLiteral("RemoteConfigService");
const QString serviceName = QStringLiteral("Remote Config Service");

} // namespace

RemoteConfigService::RemoteConfigService(LoggerService& logger, ClientFactory clientFactory,
                                         AssetLocator assets, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _clientFactory(std::move(clientFactory))
    , _assets(std::move(assets)) {}

QCoro::Task<void> RemoteConfigService::init() {
    _client = _clientFactory();
    if (!_client)
        throw std::runtime_error("no remote configuration client");
    _client->setFetchTimeout(kFetchTimeout);
    _client->setMinimumFetchInterval(kMinimumFetchInterval);
    // Defaults go in before the fetch starts, so they are in place while the answer is still
    // pending.
    loadDefaults();
    fetchInBackground();
    _logger.log(QStringLiteral("✅ Remote Config Service initialized"), tag, LogLevel::success);
    co_return;
}

// The inner coroutine takes its state as parameters because those are copied into its frame;
// captures would live in the temporary lambda, which is gone once this statement ends.
void RemoteConfigService::fetchInBackground() {
    // The task keeps the client alive; the service may be gone when the answer comes.
    [](QPointer<RemoteConfigService> self, std::shared_ptr<RemoteConfigClient> client) -> QCoro::Task<void> {
        // Nobody awaits this task, so a failure has to be caught and turned into text here to be
        // noticed.
        QString error;
        try {
            co_await client->fetchAndActivate();
            co_return;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        if (self)
            self->_logger.log(QStringLiteral("⚠️ Remote config fetch failed: %1").arg(error), tag,
                              LogLevel::warning);
    }(this, _client);
}

// The client is null until `init` has run its factory, hence the check.
QString RemoteConfigService::getString(const QString& key) const {
    if (!_client) {
        _logger.log(QStringLiteral("⚠️ Remote config not available, returning empty string"), tag,
                    LogLevel::warning);
        return {};
    }
    return _client->getString(key);
}

// Success returns early; an unreadable file, broken JSON and a wrong top-level type all fall
// through to the one warning at the end, leaving the client without these defaults.
void RemoteConfigService::loadDefaults() {
    const QString name = QString::fromLatin1(kDefaultsAsset);
    QString error;
    QFile file(_assets.path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to load asset: \"%1\" (%2)").arg(name, file.errorString());
    } else {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (document.isObject()) {
            _client->setDefaults(document.object());
            return;
        }
        // Valid JSON can still be unusable: `[1]` parses without error but is an array, so it gets
        // the second text.
        error = parseError.error != QJsonParseError::NoError
                    ? QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)
                    : QStringLiteral("not a JSON object");
    }
    _logger.log(QStringLiteral("⚠️ %1 failed to load defaults: %2").arg(serviceName, error), tag,
                LogLevel::warning);
}
