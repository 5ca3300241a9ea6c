#pragma once

#include <QString>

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

    // Negative when `a` is older, 0 when equal, positive when newer. Dot-separated parts compare
    // as integers; a part that is not one (empty, letters, "0-beta") counts as 0, and so does a
    // part one side lacks: 2.2 equals 2.2.0.
    static int compareVersions(const QString& a, const QString& b);

private:
    QString _latestVersion;
    QString _currentVersion;
};
