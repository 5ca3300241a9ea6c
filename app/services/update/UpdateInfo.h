#pragma once

#include <QList>
#include <QString>
#include <optional>

// The answer of an update check: the version the web site names and the running one.
class UpdateInfo {
public:
    UpdateInfo(QString latestVersion, QString currentVersion)
        : _latestVersion(std::move(latestVersion))
        , _currentVersion(std::move(currentVersion)) {}

    const QString& latestVersion() const { return _latestVersion; }
    const QString& currentVersion() const { return _currentVersion; }

    // The site names a newer version than the running one.
    bool hasUpdate() const { return compareVersions(_latestVersion, _currentVersion) > 0; }

    // The largest number a part may hold; a larger or negative one makes the version invalid.
    static constexpr qint64 kMaxPart = 999'999'999;

    // The parts of a dot-separated version: a part that is not a number (empty, letters, "0-beta")
    // is 0. Nothing when a part is a number out of 0..kMaxPart.
    static std::optional<QList<qint64>> parseVersion(const QString& version);

    // Negative when `a` is older, 0 when equal, positive when newer. Parts compare as integers, and
    // a part one side lacks is 0: 2.2 equals 2.2.0. An invalid version is older than every valid
    // one, so it is never offered.
    static int compareVersions(const QString& a, const QString& b);

private:
    QString _latestVersion;
    QString _currentVersion;
};
