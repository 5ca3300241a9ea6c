#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The application's key-value preferences. A getter gives nothing when the key is absent or
// holds a value of another kind, so callers apply their own defaults.
class PreferencesStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<int> getInt(const QString& key) const = 0;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    // Whether no value at all is stored: nothing has run here before.
    virtual bool isEmpty() const = 0;

    // Setters and `remove` persist before they return, or fail saying why. After a failed write
    // the getters still give the new value for the life of the store, and the next start
    // finds the old one.
    virtual Result<void> setBool(const QString& key, bool value) = 0;
    virtual Result<void> setInt(const QString& key, int value) = 0;
    virtual Result<void> setString(const QString& key, const QString& value) = 0;
    virtual Result<void> remove(const QString& key) = 0;

Q_SIGNALS:
    // Each write that failed, with the reason, besides the failure its caller gets: the window
    // tells the user once.
    void writeFailed(const QString& reason);
};

// Preferences over QSettings: on macOS the application's user-defaults domain (named by the
// organization domain and application name the host sets), elsewhere an INI file in the user's
// configuration directory. Tests and tools name an INI file of their own.
class QtPreferencesStore : public PreferencesStore {
    Q_OBJECT
public:
    QtPreferencesStore();
    explicit QtPreferencesStore(const QString& iniFilePath);

    std::optional<bool> getBool(const QString& key) const override;
    std::optional<int> getInt(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    bool isEmpty() const override;

    Result<void> setBool(const QString& key, bool value) override;
    Result<void> setInt(const QString& key, int value) override;
    Result<void> setString(const QString& key, const QString& value) override;
    Result<void> remove(const QString& key) override;

    // Where the values live: a file path, or the defaults domain's plist on macOS.
    QString location() const;

private:
    Result<void> persist(const std::function<void(QSettings&)>& change);

    // Opens the same settings again.
    std::function<std::unique_ptr<QSettings>()> _open;
    std::unique_ptr<QSettings> _settings;
};
