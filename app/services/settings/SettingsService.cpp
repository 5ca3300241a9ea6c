#include "app/services/settings/SettingsService.h"

#include "app/core/AppModeService.h"
#include "app/core/ContractText.h"
#include "app/core/StartupFlags.h"
#include "contract/ConfigFile.h"
#include "foundation/services/LoggerService.h"
#include "platform/PreferencesStore.h"
#include "platform/Result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <stdexcept>

namespace {

const QString tag = QStringLiteral("SettingsService");
const QString portKey = QStringLiteral("server_port");
const QString migrationPopupKey = QStringLiteral("migration_popup_shown");
const QString powerDelayKey = QStringLiteral("power_delay_seconds");

bool isPowerDelayChoice(std::chrono::seconds delay) {
    return std::ranges::find(SettingsService::powerDelayChoices, delay) !=
           SettingsService::powerDelayChoices.end();
}

// What the file holds now, when it is a JSON object we can keep: another writer's keys stay.
QJsonObject existingConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(contract::kConfigFileLimit))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Writes "port" and "allowed_peers" (left out when there is none) into the file, keeping its
// other keys, and replaces the whole file at once so the daemon never sees half of it. The
// daemon matches keys without regard to case, so other spellings of ours go.
Result<void> writeConfigFile(const QString& path, int port,
                             const std::optional<std::vector<std::string>>& allowedPeers) {
    const QString directory = QFileInfo(path).path();
    if (!QDir().mkpath(directory))
        return Failure{QStringLiteral("cannot create directory %1").arg(directory)};
    QJsonObject config = existingConfig(path);
    for (const QString& key : config.keys())
        if (key.compare(QStringLiteral("port"), Qt::CaseInsensitive) == 0 ||
            key.compare(QStringLiteral("allowed_peers"), Qt::CaseInsensitive) == 0)
            config.remove(key);
    config.insert(QStringLiteral("port"), port);
    if (allowedPeers) {
        QJsonArray list;
        for (const std::string& address : *allowedPeers)
            list.append(QString::fromStdString(address));
        config.insert(QStringLiteral("allowed_peers"), list);
    }
    const QByteArray json = QJsonDocument(config).toJson(QJsonDocument::Compact);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        return Failure{QStringLiteral("cannot write %1: %2").arg(path, file.errorString())};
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
    // The notice of what changed since an earlier version is for those who used one: a first
    // run, with nothing stored yet, has it acknowledged from the start.
    if (_preferences.isEmpty()) {
        if (const Result<void> saved = _preferences.setBool(migrationPopupKey, true); !saved)
            _logger.log(
                QStringLiteral("⚠️ Failed to save that the notice was shown: %1").arg(saved.reason()),
                tag, LogLevel::warning);
    }
    _logger.log(QStringLiteral("✅ SettingsService initialized"), tag, LogLevel::success);
    co_return;
}

int SettingsService::port() const {
    const std::optional<int> stored = _preferences.getInt(portKey);
    if (!stored)
        return defaultPort;
    const bool ownPort = startup::instancePort() != 0 && *stored == startup::instancePort();
    if (!ownPort && contract::isValidPort(*stored))
        return *stored;
    // Port 0 would listen anywhere and 70000 nowhere (the daemon's config reader does the same);
    // on the instance port this application listens already, so its server never would.
    if (_warnedPort != stored) {
        _warnedPort = stored;
        const QString line =
            ownPort ? QStringLiteral("⚠️ Stored port %1 is where Halvane listens for its own "
                                     "copies, using default port %2")
                    : QStringLiteral("⚠️ Invalid stored port %1, using default port %2");
        _logger.log(line.arg(*stored).arg(defaultPort), tag, LogLevel::warning);
    }
    return defaultPort;
}

QCoro::Task<Result<void>> SettingsService::setPort(int port) {
    if (port < 1 || port > 65535) {
        _logger.log(QStringLiteral("❌ Invalid port: %1").arg(port), tag, LogLevel::error);
        throw std::invalid_argument("Port must be between 1 and 65535");
    }
    if (port == startup::instancePort()) {
        const QString reason =
            QStringLiteral("Port %1 is where Halvane listens for its own copies; choose another").arg(port);
        _logger.log(QStringLiteral("❌ %1").arg(reason), tag, LogLevel::error);
        co_return Failure{reason};
    }
    // Against what is stored, so a valid port replaces an invalid stored one that reads as it.
    if (port == _preferences.getInt(portKey).value_or(defaultPort))
        co_return {};

    const Result<void> saved = _preferences.setInt(portKey, port);
    if (saved)
        _logger.log(QStringLiteral("🔌 Port changed to: %1").arg(port), tag, LogLevel::info);
    // The daemon still moves: the port holds for this session either way.
    if (_appMode.isStandalone())
        writeServerConfig(port);
    if (!saved)
        co_return Failure{QStringLiteral("The port %1 could not be saved: %2").arg(port).arg(saved.reason())};
    co_return {};
}

QCoro::Task<void> SettingsService::syncServerConfig() {
    writeServerConfig(port());
    co_return;
}

bool SettingsService::migrationPopupShown() const {
    return _preferences.getBool(migrationPopupKey).value_or(false);
}

QCoro::Task<void> SettingsService::setMigrationPopupShown() {
    if (const Result<void> saved = _preferences.setBool(migrationPopupKey, true); !saved)
        _logger.log(QStringLiteral("⚠️ Failed to save that the notice was shown: %1").arg(saved.reason()),
                    tag, LogLevel::warning);
    co_return;
}

std::chrono::seconds SettingsService::powerDelay() const {
    const std::chrono::seconds stored(_preferences.getInt(powerDelayKey).value_or(0));
    // Off rather than a wait nobody chose.
    return isPowerDelayChoice(stored) ? stored : std::chrono::seconds(0);
}

void SettingsService::setPowerDelay(std::chrono::seconds delay) {
    if (!isPowerDelayChoice(delay))
        throw std::invalid_argument("Not one of the delays offered");
    if (delay == powerDelay())
        return;
    if (const Result<void> saved = _preferences.setInt(powerDelayKey, static_cast<int>(delay.count()));
        !saved) {
        _logger.log(
            QStringLiteral("⚠️ Failed to save the delay before a power action: %1").arg(saved.reason()),
            tag, LogLevel::warning);
        return;
    }
    _logger.log(QStringLiteral("⏳ Delay before a power action: %1 s").arg(delay.count()), tag,
                LogLevel::info);
}

QString SettingsService::serverConfigPath() const {
    const QString home = _home();
    if (home.isEmpty()) // the daemon then reads no file; the application keeps its old place
        return u'/' + contractText(contract::kHomeDirName) + u'/' + contractText(contract::kConfigFileName);
    return QString::fromStdString(contract::configFilePath(home.toStdString()));
}

QString SettingsService::environmentHome() {
    return qEnvironmentVariable("HOME");
}

void SettingsService::writeServerConfig(int port) {
    const QString path = serverConfigPath();
    const std::optional<std::vector<std::string>> allowedPeers =
        _allowedPeers ? _allowedPeers() : std::nullopt;
    if (const Result<void> written = writeConfigFile(path, port, allowedPeers); !written) {
        _logger.log(QStringLiteral("⚠️ Failed to write server config: %1").arg(written.reason()), tag,
                    LogLevel::warning);
        return;
    }
    _logger.log(QStringLiteral("📋 Server config written: %1").arg(path), tag, LogLevel::info);
}
