/*
 * Fetches a JSON object of settings over HTTP, keeps it on disk and answers lookups by key, with
 * defaults behind it. A fetch call first loads the cache, then decides by the time of the last
 * fetch whether to ask the source again. An accepted answer replaces the whole fetched set and is
 * written back; a failed one throws before anything is replaced, so the earlier values stay in
 * use.
 */
#include "platform/RemoteConfigClient.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <stdexcept>

RemoteConfigClient::RemoteConfigClient(HttpClient& http, QUrl source, QString cacheFile, Clock now)
    : _http(http)
    , _source(std::move(source))
    , _cacheFile(std::move(cacheFile))
    , _now(std::move(now)) {}

QCoro::Task<bool> RemoteConfigClient::fetchAndActivate() {
    readCache();
    if (!hasSource())
        co_return false;
    const QDateTime now = _now();
    // With the default interval, a fetch 43199 seconds old still counts and one 43200 seconds old
    // is repeated. A negative age, after the clock was set back, leads to a fetch, so a time in
    // the future cannot hold fetching off.
    if (_lastFetch.isValid() && _lastFetch.secsTo(now) >= 0 &&
        _lastFetch.secsTo(now) < _minimumFetchInterval.count())
        co_return false;

    const HttpResponse response = co_await _http.get(_source, _fetchTimeout, kMaxBytes);
    if (response.statusCode != 200)
        throw std::runtime_error("remote configuration answered with status " +
                                 std::to_string(response.statusCode));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (!document.isObject())
        throw std::runtime_error("remote configuration is not a JSON object: " +
                                 error.errorString().toStdString());
    _active = document.object();
    _lastFetch = now;
    writeCache();
    co_return true;
}

QString RemoteConfigClient::getString(const QString& key) const {
    // Presence decides, not kind: a fetched null, array or object hides the default and gives
    // empty text.
    const QJsonValue value = _active.contains(key) ? _active.value(key) : _defaults.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble());
    default:
        return {};
    }
}

void RemoteConfigClient::readCache() {
    if (_cacheFile.isEmpty())
        return;
    QFile file(_cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject cache = QJsonDocument::fromJson(file.readAll()).object();
    // Values fetched from another source do not count.
    if (cache.value(QStringLiteral("source")).toString() != _source.toString())
        return;
    _active = cache.value(QStringLiteral("values")).toObject();
    _lastFetch = QDateTime::fromString(cache.value(QStringLiteral("fetchedAt")).toString(), Qt::ISODate);
}

void RemoteConfigClient::writeCache() const {
    if (_cacheFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(_cacheFile).absolutePath());
    // QSaveFile replaces the target only on commit, so an interrupted write leaves the previous
    // cache whole.
    QSaveFile file(_cacheFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject cache{{QStringLiteral("source"), _source.toString()},
                            {QStringLiteral("fetchedAt"), _lastFetch.toString(Qt::ISODate)},
                            {QStringLiteral("values"), _active}};
    file.write(QJsonDocument(cache).toJson());
    file.commit();
}
