#pragma once

#include "app/services/update/UpdateInfo.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class HttpClient;
class LoggerService;

// Asks the product's web site which version is current and compares it with the running one.
// It only informs: nothing is downloaded or installed.
class UpdateService : public QObject {
    Q_OBJECT
public:
    using VersionSource = std::function<QString()>;

    static constexpr std::chrono::seconds kDeadline{5};
    // A version file is a few bytes; anything near this is not one.
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    static constexpr qsizetype kMaxVersionLength = 64;
    static inline const QString kFallbackVersion = QStringLiteral("2.2.0");

    // `updateFileUrl` names the plain-text version file; empty: no source, no check.
    UpdateService(LoggerService& logger, HttpClient& http, QUrl updateFileUrl, VersionSource bundleVersion,
                  QObject* parent = nullptr);

    // Takes the bundle's version; an empty one or "0.0.0" keeps 2.2.0.
    QCoro::Task<void> init();
    const QString& currentVersion() const { return _currentVersion; }
    // Whether this build names an update file to ask; without one no check can happen.
    bool isConfigured() const { return !_updateFileUrl.isEmpty(); }

    // Nothing when the check failed; never throws.
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdates();

private:
    LoggerService& _logger;
    HttpClient& _http;
    const QUrl _updateFileUrl;
    VersionSource _bundleVersion;
    QString _currentVersion = kFallbackVersion;
};
