#pragma once

#include "platform/HttpClient.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

// Remotely managed settings: default values, overridden by the values last fetched from the
// source (a JSON object served over HTTP). Fetched values are kept in a cache file with the time
// of the fetch, so a fetch younger than the minimum interval is not repeated, also across starts.
class RemoteConfigClient {
public:
    using Clock = std::function<QDateTime()>;

    // An empty `source` means no remote values: fetches do nothing and the defaults hold.
    RemoteConfigClient(HttpClient& http, QUrl source, QString cacheFile,
                       Clock now = &QDateTime::currentDateTimeUtc);

    // A configuration is a few keys; a larger answer is refused.
    static constexpr qint64 kMaxBytes = 256 * 1024;

    void setFetchTimeout(std::chrono::milliseconds timeout) { _fetchTimeout = timeout; }
    void setMinimumFetchInterval(std::chrono::seconds interval) { _minimumFetchInterval = interval; }
    std::chrono::milliseconds fetchTimeout() const { return _fetchTimeout; }
    std::chrono::seconds minimumFetchInterval() const { return _minimumFetchInterval; }

    void setDefaults(const QJsonObject& defaults) { _defaults = defaults; }
    bool hasSource() const { return !_source.isEmpty(); }

    // Makes the cached values current, then fetches when there is a source and the last fetch is
    // older than the minimum interval. Returns whether new values were fetched. Throws
    // HttpError, or std::runtime_error for an answer that is not a JSON object.
    QCoro::Task<bool> fetchAndActivate();

    // The current value's text: fetched, else default, else empty. Numbers and booleans as text.
    QString getString(const QString& key) const;

private:
    void readCache();
    void writeCache() const;

    HttpClient& _http;
    QUrl _source;
    QString _cacheFile;
    Clock _now;
    std::chrono::milliseconds _fetchTimeout{60000};
    std::chrono::seconds _minimumFetchInterval{43200};
    QJsonObject _defaults;
    QJsonObject _active;
    QDateTime _lastFetch;
};
