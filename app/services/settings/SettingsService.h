#pragma once

#include "contract/DaemonFiles.h"
#include "platform/Result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppModeService;
class LoggerService;
class PreferencesStore;

// The persisted server settings (port, migration notice shown, delay before a power action) and the daemon's
// configuration file {home}/.halvane/server_config.json, which it writes in the standalone mode so the daemon
// listens on the user's port and lets only the phones the user allowed act. The file's other keys are kept.
// Every read goes to the preferences store.
class SettingsService : public QObject {
    Q_OBJECT
public:
    // Gives the home directory; empty when there is none.
    using HomeSource = std::function<QString()>;
    // The daemon's "allowed_peers" as the person chose them (contract::allowedPeersEntry); none
    // leaves the key out, so every peer may act.
    using AllowedPeersSource = std::function<std::optional<std::vector<std::string>>()>;

    static constexpr int defaultPort = contract::kDefaultPort;

    SettingsService(LoggerService& logger, PreferencesStore& preferences, AppModeService& appMode,
                    HomeSource home = environmentHome, QObject* parent = nullptr);

    // On a first run (nothing stored yet) also marks the notice for upgraders as shown.
    QCoro::Task<void> init();

    // The stored port, or the default port when none or one outside 1..65535 is stored (with one
    // warning per such value).
    int port() const;
    // Rejects ports outside 1..65535 with std::invalid_argument; does nothing for the stored
    // port; stores a new one and, in the standalone mode, writes the daemon configuration.
    // Fails, logging nothing, when the preferences cannot be written.
    QCoro::Task<Result<void>> setPort(int port);
    // Writes the daemon configuration with the current port, whatever the mode.
    QCoro::Task<void> syncServerConfig();
    // Read at every write of the daemon configuration; none: the key is left out.
    void setAllowedPeersSource(AllowedPeersSource source) { _allowedPeers = std::move(source); }

    bool migrationPopupShown() const;
    // A failure to save it is logged; the notice then shows again at the next start.
    QCoro::Task<void> setMigrationPopupShown();

    // The delay before a peer's power command is carried out, one of the choices (0 s: off, the
    // default). Anything else stored reads as off.
    static constexpr std::array<std::chrono::seconds, 4> powerDelayChoices{
        std::chrono::seconds(0), std::chrono::seconds(10), std::chrono::seconds(30),
        std::chrono::seconds(60)};
    std::chrono::seconds powerDelay() const;
    // Rejects a delay that is not one of the choices with std::invalid_argument.
    void setPowerDelay(std::chrono::seconds delay);

    // "{home}/.halvane/server_config.json"; "/.halvane/server_config.json" without a home.
    QString serverConfigPath() const;

    // The environment variable HOME, empty when it is not set.
    static QString environmentHome();

private:
    void writeServerConfig(int port);

    LoggerService& _logger;
    PreferencesStore& _preferences;
    AppModeService& _appMode;
    HomeSource _home;
    AllowedPeersSource _allowedPeers;
    // The invalid stored port last warned about, so each bad value is reported once.
    mutable std::optional<int> _warnedPort;
};
