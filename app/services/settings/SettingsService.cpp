#include "app/services/settings/SettingsService.h"

#include "app/core/AppModeService.h"
#include "foundation/services/LoggerService.h"
#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <stdexcept>

namespace {

const QString tag = QStringLiteral("SettingsService");
const QString portKey = QStringLiteral("server_port");
const QString migrationPopupKey = QStringLiteral("migration_popup_shown");

// Writes {"port":<port>}, the form the daemon reads, replacing the whole file at once so the
// daemon never sees half of it. Returns the reason of a failure, empty on success.
QString writeConfigFile(const QString& path, int port) {
    const QString directory = QFileInfo(path).path();
    if (!QDir().mkpath(directory))
        return QStringLiteral("cannot create directory %1").arg(directory);
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("port"), port}}).toJson(QJsonDocument::Compact);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace

SettingsService::SettingsService(LoggerService& logger, PreferencesStore& preferences,
                                 AppModeService& appMode, HomeSource home, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _preferences(preferences)
    , _appMode(appMode)
    , _home(std::move(home)) {}

QCoro::Task<void> SettingsService::init() {
    _logger.log(QStringLiteral("✅ SettingsService initialized"), tag, LogLevel::success);
    co_return;
}

int SettingsService::port() const {
    return _preferences.getInt(portKey).value_or(defaultPort);
}

QCoro::Task<void> SettingsService::setPort(int port) {
    if (port < 1 || port > 65535) {
        _logger.log(QStringLiteral("❌ Invalid port: %1").arg(port), tag, LogLevel::error);
        throw std::invalid_argument("Port must be between 1 and 65535");
    }
    if (port == this->port())
        co_return;

    _preferences.setInt(portKey, port);
    _logger.log(QStringLiteral("🔌 Port changed to: %1").arg(port), tag, LogLevel::info);
    if (_appMode.isStandalone())
        writeServerConfig(port);
}

QCoro::Task<void> SettingsService::syncServerConfig() {
    writeServerConfig(port());
    co_return;
}

bool SettingsService::migrationPopupShown() const {
    return _preferences.getBool(migrationPopupKey).value_or(false);
}

QCoro::Task<void> SettingsService::setMigrationPopupShown() {
    _preferences.setBool(migrationPopupKey, true);
    co_return;
}

QString SettingsService::serverConfigPath() const {
    return _home() + QLatin1String("/.halvane/server_config.json");
}

QString SettingsService::environmentHome() {
    return qEnvironmentVariable("HOME");
}

void SettingsService::writeServerConfig(int port) {
    const QString path = serverConfigPath();
    if (const QString failure = writeConfigFile(path, port); !failure.isEmpty()) {
        _logger.log(QStringLiteral("⚠️ Failed to write server config: %1").arg(failure), tag,
                    LogLevel::warning);
        return;
    }
    _logger.log(QStringLiteral("📋 Server config written: %1").arg(path), tag, LogLevel::info);
}
