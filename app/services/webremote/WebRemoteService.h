#pragma once

#include "app/models/PairedBrowser.h"
#include "app/services/webremote/DaemonPowerRelay.h"
#include "app/services/webremote/PairedBrowserStore.h"
#include "app/services/webremote/PairingSession.h"
#include "app/services/webremote/WebRemoteBackend.h"
#include "app/services/webremote/WebRemoteServer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

class AppModeService;
class LoggerService;
class PreferencesStore;
class SettingsService;
class TcpServerService;

// The web remote: while it is switched on (a stored setting, off on a new install) the
// application serves the remote's page and interface on its own port (8082 unless the person
// picks another, never the command port), in both operation modes. The pairing dialog opens a
// pairing session and so switches it on; paired browsers are kept across restarts and switching
// off. Power requests take the phones' path: the in-app command server in the embedded mode, the
// daemon over loopback in the standalone mode.
class WebRemoteService : public QObject, private WebRemoteBackend {
    Q_OBJECT
public:
    struct Options {
        // The page's files (the bundle's Resources/web) and the translation files.
        QString webDir;
        QString translationsDir;
        WebRemoteServer::Options server;
        // A port that cannot be had is tried again after this long while switched on.
        std::chrono::milliseconds retryDelay{5000};
        PairingSession::Now pairingClock = &PairingSession::Clock::now;
        PairedBrowserStore::WallClock wallClock = &QDateTime::currentDateTimeUtc;
    };

    enum class State { off, listening, failed };

    static inline const QString kEnabledKey = QStringLiteral("web_remote_enabled");
    static inline const QString kPortKey = QStringLiteral("web_remote_port");
    static constexpr int kDefaultPort = WebRemoteServer::kDefaultPort;

    WebRemoteService(LoggerService& logger, PreferencesStore& preferences, TcpServerService& commandServer,
                     AppModeService& appMode, SettingsService& settings, Options options,
                     QObject* parent = nullptr);
    ~WebRemoteService() override;

    // Starts serving when the stored setting says so.
    QCoro::Task<void> init();
    // Stops serving for good.
    void dispose();

    bool isEnabled() const;
    // Stores the choice and starts or stops serving; the pairings stay either way.
    void setEnabled(bool enabled);
    // The stored port, or 8082.
    int port() const;
    // Stores a port in 1..65535 other than the command port (false otherwise) and, while on,
    // serves on it from now on.
    bool setPort(int port);

    // The phones' port, which the web remote never takes.
    int commandPort() const;

    State state() const { return _state; }
    // Why the last start failed; empty unless failed.
    QString failureReason() const { return _failureReason; }
    // The port served on; 0 unless listening.
    int listeningPort() const;

    // The pairing dialog's session: opening it switches the remote on and draws codes, which
    // last 5 minutes and are drawn again while it stays open.
    void openPairing();
    void closePairing();
    bool isPairing() const { return _pairing.isOpen(); }
    const PairingSession& pairing() const { return _pairing; }
    // "http://<host>:<port>/#pair=<code>": the address the QR code holds; empty unless pairing.
    QString pairingUrl(const QString& host) const;

    const std::vector<PairedBrowser>& browsers() const { return _browsers.browsers(); }
    // The browser's next request is refused with 401.
    void removeBrowser(const QString& tokenHash);

Q_SIGNALS:
    // Switched on or off, listening, failed: each change of state() or listeningPort().
    void stateChanged();
    // New pairing codes, or the session opened or closed.
    void pairingChanged();
    // A browser paired, was removed, or was used.
    void browsersChanged();

private:
    void start();
    void stop();
    void onRetry();
    void onPairingTick();
    void setState(State state, QString reason = {});

    QString computerName() const override;
    QString serverStatus() const override;
    QString version() const override;
    QCoro::Task<PowerOutcome> requestPower(contract::PowerAction action, QString ip,
                                           QString browserName) override;

    LoggerService& _logger;
    PreferencesStore& _preferences;
    TcpServerService& _commandServer;
    AppModeService& _appMode;
    SettingsService& _settings;
    Options _options;
    PairingSession _pairing;
    PairedBrowserStore _browsers;
    DaemonPowerRelay _relay;
    std::unique_ptr<WebRemoteServer> _server;
    State _state = State::off;
    QString _failureReason;
    int _announcedPort = 0;
    QTimer _retry;
    QTimer _pairingTick;
    bool _disposed = false;
};
