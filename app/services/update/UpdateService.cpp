/*
 * Fetches a small text file over HTTP, takes a version from it and compares that with the running
 * version. init settles the running version first, since both the comparison and the log messages
 * use it. A check ends either in an UpdateInfo or in a logged reason and an empty result, whether
 * the cause is a missing address, an HTTP status or an exception.
 */
#include "app/services/update/UpdateService.h"

#include "app/core/ErrorHandler.h"
#include "foundation/services/LoggerService.h"
#include "platform/HttpClient.h"

#include <QRegularExpression>
#include <stdexcept>

namespace {

const QString kTag = QStringLiteral("UpdateService");

} // namespace

UpdateService::UpdateService(LoggerService& logger, HttpClient& http, QUrl updateFileUrl,
                             VersionSource bundleVersion, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _http(http)
    , _updateFileUrl(std::move(updateFileUrl))
    , _bundleVersion(std::move(bundleVersion)) {}

QCoro::Task<void> UpdateService::init() {
    // An empty std::function would throw when called, so it is tested first and treated like an
    // empty version.
    const QString version = _bundleVersion ? _bundleVersion().trimmed() : QString();
    if (!version.isEmpty() && version != QLatin1String("0.0.0"))
        _currentVersion = version;
    _logger.log(QStringLiteral("✅ UpdateService initialized (v%1)").arg(_currentVersion), kTag,
                LogLevel::success);
    co_return;
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdates() {
    _logger.log(QStringLiteral("🔍 Checking for updates..."), kTag, LogLevel::info);
    if (_updateFileUrl.isEmpty()) {
        // No address ships for the update file: say so instead of reaching out anywhere.
        _logger.log(QStringLiteral("⚠️ Failed to check updates: no update source configured"), kTag,
                    LogLevel::warning);
        co_return std::nullopt;
    }
    // Carries the exception out of the handler, so that the error is described and logged after
    // the catch block has ended.
    std::exception_ptr failure;
    try {
        // The deadline and the size limit are handed to the client; whatever it throws ends in the
        // catch below.
        const HttpResponse response = co_await _http.get(_updateFileUrl, kDeadline, kMaxFileBytes);
        if (response.statusCode != 200) {
            _logger.log(QStringLiteral("⚠️ Failed to check updates: %1").arg(response.statusCode), kTag,
                        LogLevel::warning);
            co_return std::nullopt;
        }
        // The version is the file's first word: whatever follows it never reaches a dialog or the log.
        const QString body = QString::fromUtf8(response.body).trimmed();
        // The body is already trimmed, so field 0 is the text up to the first whitespace:
        // "2.3.0\nnotes" gives "2.3.0".
        const QString latest = body.section(QRegularExpression(QStringLiteral("\\s")), 0, 0);
        // The length is checked before parsing: 64 characters pass, 65 do not. The throw goes to
        // the catch below, so a bad file is reported the same way as a failed request.
        if (latest.size() > kMaxVersionLength || !UpdateInfo::parseVersion(latest))
            throw std::runtime_error("the update file names no valid version");
        UpdateInfo info(latest, _currentVersion);
        // An equal or older version counts as up to date: with 2.2.0 running, a file saying 2.2
        // compares as 0. The info is returned in either case, so a caller must ask hasUpdate()
        // rather than test for a result.
        if (UpdateInfo::compareVersions(latest, _currentVersion) < 1)
            _logger.log(QStringLiteral("✅ App is up to date (v%1)").arg(_currentVersion), kTag,
                        LogLevel::success);
        else
            _logger.log(QStringLiteral("🆕 Update available: %1 → %2").arg(_currentVersion, latest), kTag,
                        LogLevel::info);
        co_return info;
    } catch (...) {
        failure = std::current_exception();
    }
    _logger.log(QStringLiteral("❌ Error checking updates: %1").arg(ErrorHandler::describe(failure)), kTag,
                LogLevel::error);
    co_return std::nullopt;
}
