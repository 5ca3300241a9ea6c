/*
 * Keeps the web remote's HTTP server in step with two stored preferences, the switch and the port,
 * and gives that server its answers about the computer and its power actions. Startup, the switch,
 * a port change and the retry timer all lead to start(), which ends with a listening server or a
 * failed state. The pairing session and the paired browsers belong to the service and are only
 * lent to the server, so they outlive each server that is replaced. Listeners learn of changes
 * through three signals, and read the new values back from the service.
 */
#include "app/services/webremote/WebRemoteService.h"

#include "app/core/AppModeService.h"
#include "app/core/AppVersion.h"
#include "app/models/ServerStatus.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "contract/PeerText.h"
#include "foundation/services/LoggerService.h"
#include "platform/PreferencesStore.h"

#include <QHostInfo>
#include <string>

namespace {

const QString tag = QStringLiteral("WebRemoteService");
constexpr std::chrono::seconds kPairingTick{1};

// Port 0 is out of range because listen() takes it as a request for a port of the system's
// choosing.
bool isPort(int port) {
    return port >= 1 && port <= 65535;
}

} // namespace

// Members are initialised in the order the class declares them. The pairing session and the
// browser store take their clocks from _options, so it has to stay declared before them.
WebRemoteService::WebRemoteService(LoggerService& logger, PreferencesStore& preferences,
                                   TcpServerService& commandServer, AppModeService& appMode,
                                   SettingsService& settings, Options options, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _preferences(preferences)
    , _commandServer(commandServer)
    , _appMode(appMode)
    , _settings(settings)
    , _options(std::move(options))
    , _pairing(_options.pairingClock)
    , _browsers(preferences, _options.wallClock,
                [this](const QString& reason) {
                    _logger.log(
                        QStringLiteral("⚠️ The paired browsers could not be saved: %1").arg(reason), tag,
                        LogLevel::warning);
                })
    , _relay(bundleVersion()) {
    // One timeout makes one attempt; a failed listen in start() arms the timer again.
    _retry.setSingleShot(true);
    _retry.setInterval(_options.retryDelay);
    connect(&_retry, &QTimer::timeout, this, &WebRemoteService::onRetry);
    _pairingTick.setInterval(kPairingTick);
    connect(&_pairingTick, &QTimer::timeout, this, &WebRemoteService::onPairingTick);
}

WebRemoteService::~WebRemoteService() = default;

// A start that fails does not fail init(): it shows in state(), while the log line reports the
// switch alone.
QCoro::Task<void> WebRemoteService::init() {
    if (isEnabled())
        start();
    _logger.log(QStringLiteral("✅ WebRemoteService initialized (%1, %2 paired)")
                    .arg(isEnabled() ? QStringLiteral("on") : QStringLiteral("off"))
                    .arg(_browsers.browsers().size()),
                tag, LogLevel::success);
    co_return;
}

// The flag goes up first, so a listener that reacts to the signals sent below cannot bring the
// server back through start().
void WebRemoteService::dispose() {
    _disposed = true;
    closePairing();
    stop();
}

bool WebRemoteService::isEnabled() const {
    return _preferences.getBool(kEnabledKey).value_or(false);
}

// start() or stop() runs even when the choice is unchanged, so switching on again after a failure
// makes a new attempt at once.
void WebRemoteService::setEnabled(bool enabled) {
    if (enabled != isEnabled())
        if (const Result<void> saved = _preferences.setBool(kEnabledKey, enabled); !saved)
            _logger.log(
                QStringLiteral("⚠️ The web remote's switch could not be saved: %1").arg(saved.reason()),
                tag, LogLevel::warning);
    if (enabled)
        start();
    else
        stop();
}

// A stored value out of range counts as none: 70000 gives 8082.
int WebRemoteService::port() const {
    const int stored = _preferences.getInt(kPortKey).value_or(kDefaultPort);
    return isPort(stored) ? stored : kDefaultPort;
}

bool WebRemoteService::setPort(int port) {
    if (!isPort(port) || port == _settings.port())
        return false;
    if (port == this->port())
        return true;
    // A port that cannot be saved still serves until the application ends.
    if (const Result<void> saved = _preferences.setInt(kPortKey, port); !saved)
        _logger.log(QStringLiteral("⚠️ The web remote's port could not be saved: %1").arg(saved.reason()),
                    tag, LogLevel::warning);
    // While off, the port is only stored. The failed state counts as on, so choosing another port
    // is a way out of it.
    if (_state != State::off)
        start();
    return true;
}

int WebRemoteService::commandPort() const {
    return _settings.port();
}

int WebRemoteService::listeningPort() const {
    return _server && _server->isListening() ? _server->port() : 0;
}

// Safe to call repeatedly: a server already on the wanted port is left alone with its connections.
// Otherwise the old one is closed before the new one binds.
void WebRemoteService::start() {
    if (_disposed)
        return;
    _retry.stop();
    const int wanted = port();
    if (_server && _server->isListening() && _server->port() == wanted)
        return;
    if (_server)
        _server->close();
    if (wanted == _settings.port()) {
        // No retry is armed for this clash, since waiting does not change either setting; a later
        // setPort() or setEnabled(true) tries again.
        setState(State::failed, QStringLiteral("The command server uses port %1").arg(wanted));
        _logger.log(QStringLiteral("⚠️ Web remote not started: port %1 is the command port").arg(wanted),
                    tag, LogLevel::warning);
        return;
    }
    // The page is read at each start, so a new bundle's files are served after a restart.
    _server = std::make_unique<WebRemoteServer>(_pairing, _browsers, static_cast<WebRemoteBackend&>(*this),
                                                WebPageFiles::load(_options.webDir, _options.translationsDir),
                                                _options.server);
    // The signals are connected before listen(), so none is missed, and the connections end with
    // the server object.
    connect(_server.get(), &WebRemoteServer::browserPaired, this, [this](const PairedBrowser& browser) {
        _logger.log(QStringLiteral("🔗 Web remote paired with %1")
                        .arg(QString::fromStdString(contract::peerText(browser.name.toStdString()))),
                    tag, LogLevel::success);
        Q_EMIT pairingChanged();
        Q_EMIT browsersChanged();
    });
    connect(_server.get(), &WebRemoteServer::pairingCodesChanged, this, [this] {
        _logger.log(QStringLiteral("⚠️ Too many wrong pairing codes: a new code is shown"), tag,
                    LogLevel::warning);
        Q_EMIT pairingChanged();
    });
    connect(_server.get(), &WebRemoteServer::browserUsed, this, &WebRemoteService::browsersChanged);

    if (const Result<void> listening = _server->listen(wanted); !listening) {
        // Dropped before setState(), which reads listeningPort() and must find 0.
        _server.reset();
        setState(State::failed, listening.reason());
        _logger.log(
            QStringLiteral("❌ Web remote cannot listen on port %1: %2").arg(wanted).arg(listening.reason()),
            tag, LogLevel::error);
        _retry.start();
        return;
    }
    _logger.log(QStringLiteral("🌐 Web remote listening on port %1").arg(_server->port()), tag,
                LogLevel::info);
    setState(State::listening);
}

void WebRemoteService::stop() {
    _retry.stop();
    if (_server) {
        _server.reset();
        _logger.log(QStringLiteral("🌐 Web remote stopped"), tag, LogLevel::info);
    }
    setState(State::off);
}

// The state is checked again because the switch or the port may have changed since the timer was
// armed.
void WebRemoteService::onRetry() {
    if (isEnabled() && _state == State::failed)
        start();
}

// The port is compared as well as the state: moving from 8082 to 9000 stays listening with an
// empty reason, yet must be announced. The fields are set before the signal, so its listeners read
// the new values.
void WebRemoteService::setState(State state, QString reason) {
    const int served = listeningPort();
    if (state == _state && reason == _failureReason && served == _announcedPort)
        return;
    _state = state;
    _failureReason = std::move(reason);
    _announcedPort = served;
    Q_EMIT stateChanged();
}

// Pairing opens even if the server could not start; the codes are then shown while the retry goes
// on.
void WebRemoteService::openPairing() {
    setEnabled(true);
    _pairing.open();
    _pairingTick.start();
    Q_EMIT pairingChanged();
}

void WebRemoteService::closePairing() {
    if (!_pairing.isOpen())
        return;
    _pairing.close();
    _pairingTick.stop();
    Q_EMIT pairingChanged();
}

// Runs each second while pairing is open, but signals only when the codes were really replaced.
void WebRemoteService::onPairingTick() {
    if (_pairing.renewIfExpired())
        Q_EMIT pairingChanged();
}

// Without a listening server the configured port is used. An IPv6 host needs brackets to keep its
// colons apart from the port's, so ::1 becomes [::1]. The code follows the # because browsers do
// not send that part in the request.
QString WebRemoteService::pairingUrl(const QString& host) const {
    const int servedPort = listeningPort() ? listeningPort() : port();
    if (!_pairing.isOpen() || host.isEmpty())
        return {};
    const QString hostPart = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("http://%1:%2/#pair=%3").arg(hostPart).arg(servedPort).arg(_pairing.qrCode());
}

void WebRemoteService::removeBrowser(const QString& tokenHash) {
    if (!_browsers.remove(tokenHash))
        return;
    _logger.log(QStringLiteral("🔗 Web remote: a paired browser was removed"), tag, LogLevel::info);
    Q_EMIT browsersChanged();
}

QString WebRemoteService::computerName() const {
    return QHostInfo::localHostName();
}

QString WebRemoteService::serverStatus() const {
    return serverStatusName(_commandServer.status());
}

QString WebRemoteService::version() const {
    return bundleVersion();
}

// The strings are taken by value because the coroutine may be suspended in the relay after the
// caller's own copies are gone.
QCoro::Task<WebRemoteBackend::PowerOutcome> WebRemoteService::requestPower(contract::PowerAction action,
                                                                           QString ip, QString browserName) {
    // As the phones' log lines name them, the browser's name after its address.
    const QString requestedBy = ip + QStringLiteral(" (web: ") +
                                QString::fromStdString(contract::peerText(browserName.toStdString())) + u')';
    if (!_appMode.isStandalone())
        co_return _commandServer.requestPower(action, requestedBy) ? PowerOutcome::accepted
                                                                   : PowerOutcome::serverNotRunning;
    // The daemon serves the phones and logs the command as it logs theirs; this log says who asked.
    const contract::PowerCommand& command = contract::powerCommandFor(action);
    _logger.log(QString::fromUtf8(command.requestLine.data(), qsizetype(command.requestLine.size())) +
                    requestedBy + QStringLiteral(", passed to the daemon"),
                tag, LogLevel::info);
    // Whatever makes the relay return false is reported as the server not running.
    const bool taken = co_await _relay.relay(_settings.port(), action);
    co_return taken ? PowerOutcome::accepted : PowerOutcome::serverNotRunning;
}
