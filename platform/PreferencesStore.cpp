#include "platform/PreferencesStore.h"

#include <QCoreApplication>

namespace {

// Native user defaults keep their types; INI files give every value back as text.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

} // namespace

QtPreferencesStore::QtPreferencesStore()
    : _open([] {
#ifdef Q_OS_MACOS
        return std::make_unique<QSettings>();
#else
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QCoreApplication::organizationName(),
                                           QCoreApplication::applicationName());
#endif
    })
    , _settings(_open()) {
}

QtPreferencesStore::QtPreferencesStore(const QString& iniFilePath)
    : _open([iniFilePath] { return std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat); })
    , _settings(_open()) {}

std::optional<bool> QtPreferencesStore::getBool(const QString& key) const {
    const QVariant value = _settings->value(key);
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
    const QVariant value = _settings->value(key);
    if (!value.isValid() || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const int number = isText(value) ? value.toString().trimmed().toInt(&ok) : value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

std::optional<QString> QtPreferencesStore::getString(const QString& key) const {
    const QVariant value = _settings->value(key);
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

bool QtPreferencesStore::isEmpty() const {
    return _settings->allKeys().isEmpty();
}

Result<void> QtPreferencesStore::setBool(const QString& key, bool value) {
    return persist([&](QSettings& settings) { settings.setValue(key, value); });
}

Result<void> QtPreferencesStore::setInt(const QString& key, int value) {
    return persist([&](QSettings& settings) { settings.setValue(key, value); });
}

Result<void> QtPreferencesStore::setString(const QString& key, const QString& value) {
    return persist([&](QSettings& settings) { settings.setValue(key, value); });
}

Result<void> QtPreferencesStore::remove(const QString& key) {
    return persist([&](QSettings& settings) { settings.remove(key); });
}

QString QtPreferencesStore::location() const {
    return _settings->fileName();
}

Result<void> QtPreferencesStore::persist(const std::function<void(QSettings&)>& change) {
    // Through a handle of its own: QSettings keeps the first error it meets for good, so one
    // failure would taint every later answer. Handles of one file share their values, so the
    // getters see the change either way.
    const std::unique_ptr<QSettings> writer = _open();
    change(*writer);
    writer->sync();
    if (writer->status() == QSettings::NoError)
        return {};
    const Failure failure{writer->status() == QSettings::FormatError
                              ? QStringLiteral("%1 is not a settings file").arg(writer->fileName())
                              : QStringLiteral("%1 cannot be written").arg(writer->fileName())};
    Q_EMIT writeFailed(failure.reason);
    return failure;
}
