#pragma once

#include "app/models/PairedBrowser.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class PreferencesStore;

// The paired browsers, kept in the preferences under "web_remote_browsers" as a JSON array of
// their names, token hashes and times. A token is 256 bits from the system's random source,
// handed out once in base64url (43 characters, no padding); only its SHA-256 is stored, so
// neither the preferences file nor a backup of it lets anyone in.
class PairedBrowserStore {
public:
    using WallClock = std::function<QDateTime()>;
    // Told why the browsers could not be written; they stay paired until the application ends.
    using SaveFailed = std::function<void(const QString& reason)>;

    static inline const QString kPreferenceKey = QStringLiteral("web_remote_browsers");
    static constexpr int kNameLimit = 64;
    static constexpr int kTokenBytes = 32;
    // A browser's last use reaches the disk at most this often; in memory it is always current.
    static constexpr std::chrono::seconds kLastUsedWriteInterval{60};

    explicit PairedBrowserStore(PreferencesStore& preferences, WallClock now = &QDateTime::currentDateTimeUtc,
                                SaveFailed onSaveFailed = {});

    // Stores a new browser under `name` (trimmed, control characters dropped, at most kNameLimit
    // characters) and returns its token.
    QString pair(const QString& name);
    // The browser holding `token`, its last use set to now; none for an unknown token.
    std::optional<PairedBrowser> authenticate(QStringView token);
    // False when no browser has this hash.
    bool remove(const QString& tokenHash);
    // Oldest pairing first.
    const std::vector<PairedBrowser>& browsers() const { return _browsers; }

    static QString hashOf(QStringView token);
    static QString cleanName(const QString& name);

private:
    void load();
    void save();

    PreferencesStore& _preferences;
    WallClock _now;
    SaveFailed _onSaveFailed;
    std::vector<PairedBrowser> _browsers;
    // Each browser's last use as the preferences hold it.
    QHash<QString, QDateTime> _writtenLastUse;
};
