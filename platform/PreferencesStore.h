#pragma once

#include <QSettings>
#include <QString>
#include <optional>

// The application's key-value preferences. A getter gives nothing when the key is absent or
// holds a value of another kind, so callers apply their own defaults.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<int> getInt(const QString& key) const = 0;
    virtual std::optional<QString> getString(const QString& key) const = 0;

    // Setters and `remove` persist before they return.
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, int value) = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Preferences over QSettings: on macOS the application's user-defaults domain (named by the
// organization domain and application name the host sets), elsewhere an INI file in the user's
// configuration directory. Tests and tools name an INI file of their own.
class QtPreferencesStore : public PreferencesStore {
public:
    QtPreferencesStore();
    explicit QtPreferencesStore(const QString& iniFilePath);

    std::optional<bool> getBool(const QString& key) const override;
    std::optional<int> getInt(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;

    void setBool(const QString& key, bool value) override;
    void setInt(const QString& key, int value) override;
    void setString(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

    // Where the values live: a file path, or the defaults domain's plist on macOS.
    QString location() const;

private:
    void write(const QString& key, const QVariant& value);

    QSettings _settings;
};
