#include "platform/PreferencesStore.h"

#include <QCoreApplication>

namespace {

// Native user defaults keep their types; INI files give every value back as text.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

} // namespace

QtPreferencesStore::QtPreferencesStore()
#ifdef Q_OS_MACOS
    : _settings()
#else
    : _settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                QCoreApplication::applicationName())
#endif
{
}

QtPreferencesStore::QtPreferencesStore(const QString& iniFilePath)
    : _settings(iniFilePath, QSettings::IniFormat) {}

std::optional<bool> QtPreferencesStore::getBool(const QString& key) const {
    const QVariant value = _settings.value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isText(value)) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<int> QtPreferencesStore::getInt(const QString& key) const {
    const QVariant value = _settings.value(key);
    if (!value.isValid() || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const int number = isText(value) ? value.toString().trimmed().toInt(&ok) : value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<QString> QtPreferencesStore::getString(const QString& key) const {
    const QVariant value = _settings.value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

void QtPreferencesStore::setBool(const QString& key, bool value) {
    write(key, value);
}

void QtPreferencesStore::setInt(const QString& key, int value) {
    write(key, value);
}

void QtPreferencesStore::setString(const QString& key, const QString& value) {
    write(key, value);
}

void QtPreferencesStore::remove(const QString& key) {
    _settings.remove(key);
    _settings.sync();
}

QString QtPreferencesStore::location() const {
    return _settings.fileName();
}

void QtPreferencesStore::write(const QString& key, const QVariant& value) {
    _settings.setValue(key, value);
    _settings.sync();
}
