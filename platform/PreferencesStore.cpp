#include "platform/PreferencesStore.h"

#include "platform/ConsoleOutput.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Far beyond what this application writes (a few hundred bytes).
constexpr qint64 kLargestSettingsFile = 1024 * 1024;

// Native user defaults keep their types; INI files give every value back as text.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// Where QSettings keeps a user's INI file for the application, named the same way.
QString userIniFile() {
    const QString organization = QCoreApplication::organizationName();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           (organization.isEmpty() ? QStringLiteral("Unknown Organization") : organization) +
           QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".ini");
}

// QSettings reads its whole file at once: a FIFO put in its place hangs the start in open(), a
// link to /dev/zero or a huge file fills the memory. Such a file is moved aside, where its owner
// can still look at it, and the start goes on with the defaults. False when it is unfit and could
// not be moved: then it must not be read either.
bool setAsideIfUnfit(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return true; // nothing there yet, or nothing this process could read anyway
    QString why;
    // A folder in its place is only unwritable, which the window tells the user about.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        why = QStringLiteral("it is not a regular file");
    else if (info.st_size > kLargestSettingsFile)
        why = QStringLiteral("it is larger than 1 MB");
    else
        return true;
    QString aside = path + QStringLiteral(".set-aside");
    for (int n = 2; QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".set-aside-%1").arg(n);
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0) {
        console::printLine(
            QStringLiteral("⚠️ Settings file %1 set aside as %2: %3; starting with defaults")
                .arg(path, aside, why));
        return true;
    }
    console::printLine(
        QStringLiteral("⚠️ Settings file %1 not used: %2, and it cannot be set aside (%3); "
                       "starting with defaults")
            .arg(path, why, QString::fromLocal8Bit(std::strerror(errno))));
    return false;
}

// Settings over `path` when it is fit to read; otherwise settings that read nothing and whose
// writes fail, which the window tells the user about.
std::unique_ptr<QSettings> openIniFile(const QString& path, bool usable) {
    return std::make_unique<QSettings>(usable ? path : QString(), QSettings::IniFormat);
}

} // namespace

QtPreferencesStore::QtPreferencesStore()
#ifdef Q_OS_MACOS
    // The user defaults domain, which the system's own service reads.
    : _open([] { return std::make_unique<QSettings>(); })
    , _settings(_open()){}
#else
    : QtPreferencesStore(userIniFile()) {
}
#endif

    QtPreferencesStore::QtPreferencesStore(const QString& iniFilePath)
    : _open([iniFilePath, usable = setAsideIfUnfit(iniFilePath)] { return openIniFile(iniFilePath, usable); })
    , _settings(_open()) {
}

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
