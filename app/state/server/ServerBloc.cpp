#include "app/state/server/ServerBloc.h"

#include "app/core/StartupFlags.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/settings/SettingsService.h"
#include "foundation/locales/Translate.h"

#include <QCoroTimer>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

namespace {

// Developer output on standard output, flushed at once.
// Stands in for the shared standard-output helper: swap it for that one when it is on main.
void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Never shorter than asked: a coarse timer may fire up to 5 % early.
QCoro::Task<void> pause(std::chrono::milliseconds time) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(time);
    co_await qCoro(timer).waitForTimeout();
}

// An absent address prints as "null".
QString orNull(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("null"));
}

} // namespace

ServerBloc::ServerBloc(AutoStartService& autoStartService, int initialPort,
                       NetworkInfoService& networkInfoService, SettingsService& settingsService,
                       TcpServerService& tcpServerService, QObject* parent)
    : Bloc(ServerState(tcpServerService.status(), initialPort), parent)
    , _autoStartService(autoStartService)
    , _networkInfoService(networkInfoService)
    , _settingsService(settingsService)
    , _tcpServerService(tcpServerService) {
    on<OnStartServer>([this](const OnStartServer&) { return handleStartServer(); });
    on<OnStopServer>([this](const OnStopServer&) { return handleStopServer(); });
    on<OnSetPort>([this](const OnSetPort& event) { return handleSetPort(event); });
    on<OnServerStatusChanged>(
        [this](const OnServerStatusChanged& event) { handleServerStatusChanged(event); });
    on<OnLogReceived>([this](const OnLogReceived& event) { handleLogReceived(event); });
    on<OnNetworkInfoChanged>([this](const OnNetworkInfoChanged& event) { handleNetworkInfoChanged(event); });
    on<OnClearLogs>([this](const OnClearLogs&) { handleClearLogs(); });
    on<OnLocalNameChanged>([this](const OnLocalNameChanged& event) { handleLocalNameChanged(event); });

    _subscriptions = {
        _tcpServerService.statusStream().listen(
            this, [this](ServerStatus status) { add(OnServerStatusChanged(status)); }),
        _tcpServerService.logStream().listen(this,
                                             [this](const LogEntry& entry) { add(OnLogReceived(entry)); }),
        connect(&_networkInfoService, &NetworkInfoService::networkInfoChanged, this,
                [this](const NetworkInfo& info) { add(OnNetworkInfoChanged(info)); }),
    };

    launch([this] { return loadInitialNetworkInfo(); }, QStringLiteral("the initial network query"));

    // On a minimised start the window lifecycle starts the monitor when the window first shows.
    if (!startup::startMinimized())
        _networkInfoService.startMonitoring();
}

QCoro::Task<void> ServerBloc::close() {
    if (_closing)
        co_return;
    _closing = true;
    for (const QMetaObject::Connection& subscription : std::as_const(_subscriptions))
        disconnect(subscription);
    _subscriptions.clear();
    _networkInfoService.dispose();
    co_await _tcpServerService.dispose();
    co_await Bloc::close();
}

void ServerBloc::followLocalName(DiscoveryService& discovery) {
    _subscriptions.append(
        connect(&discovery, &DiscoveryService::localNameChanged, this, [this](const QString& name) {
            add(OnLocalNameChanged(name.isEmpty() ? std::nullopt : std::optional(name)));
        }));
    if (discovery.localName())
        add(OnLocalNameChanged(discovery.localName()));
}

void ServerBloc::emitState(const ServerState& state) {
    Q_EMIT stateChanged(state);
}

QCoro::Task<void> ServerBloc::loadInitialNetworkInfo() {
    const NetworkInfo info = co_await _networkInfoService.getNetworkInfo();
    printLine(QStringLiteral("🔵 Initial network info: IP=%1, MAC=%2")
                  .arg(orNull(info.ipAddress()), orNull(info.macAddress())));
    add(OnNetworkInfoChanged(info));
}

QCoro::Task<void> ServerBloc::handleStartServer() {
    _tcpServerService.setPort(state().port());
    // The person pressed Start: the one start that may ask them for an administrator's consent.
    const bool started = co_await _tcpServerService.startServer(RequestedBy::person);
    // The first successful start turns auto-start on, and the log says so: from then on the
    // application opens at login. In the standalone mode the start has already asked, and a
    // refusal is not asked again.
    if (!started || _autoStartService.isEnabled())
        co_return;
    const bool enabled = co_await _autoStartService.enable();
    if (enabled && _autoStartService.enableOpensAtLogin())
        add(OnLogReceived(LogEntry::now(locales::text("startup.nowOpensAtLogin"))));
}

QCoro::Task<void> ServerBloc::handleStopServer() {
    co_await _tcpServerService.stopServer();
}

QCoro::Task<void> ServerBloc::handleSetPort(OnSetPort event) {
    const int port = event.port();
    publish(state().copyWith({.port = port}));
    // The port holds for this session even when it cannot be saved; the failure is reported
    // once the server has moved.
    const Result<void> saved = co_await _settingsService.setPort(port);
    _tcpServerService.setPort(port);
    co_await moveServer();
    if (!saved)
        throw std::runtime_error(saved.reason().toStdString());
}

QCoro::Task<void> ServerBloc::moveServer() {
    // A server that failed to start (another program on its port, say) tries the new port at
    // once instead of at its next retry.
    if (_tcpServerService.status() == ServerStatus::error) {
        co_await _tcpServerService.stopServer();
        co_await _tcpServerService.startServer();
        co_return;
    }
    if (_tcpServerService.status() != ServerStatus::running)
        co_return;
    // A running server keeps its port until it is started again.
    co_await _tcpServerService.stopServer();
    co_await pause(kRestartPause);
    // Closing has disposed of the server; in the standalone mode a start would still launch the
    // daemon.
    if (_closing)
        co_return;
    co_await _tcpServerService.startServer();
}

void ServerBloc::handleServerStatusChanged(const OnServerStatusChanged& event) {
    // Asked now: the reason belongs to the failure just reported, or a later status follows.
    const bool portInUse = event.status() == ServerStatus::error && _tcpServerService.portInUse();
    publish(state().copyWith({.status = event.status(), .portInUse = portInUse}));
}

void ServerBloc::handleLogReceived(const OnLogReceived& event) {
    QList<LogEntry> logs = state().logs();
    logs.append(event.entry());
    if (logs.size() > ServerState::kMaxLogEntries)
        logs.removeFirst();
    publish(state().copyWith({.logs = std::move(logs)}));
}

void ServerBloc::handleNetworkInfoChanged(const OnNetworkInfoChanged& event) {
    publish(state().copyWith({.ipAddress = event.ipAddress(),
                              .macAddress = event.macAddress(),
                              .vpnInfo = event.vpnInfo(),
                              .clearIpAddress = !event.ipAddress(),
                              .clearMacAddress = !event.macAddress()}));
}

void ServerBloc::handleClearLogs() {
    _tcpServerService.clearLogs();
    publish(state().copyWith({.logs = QList<LogEntry>()}));
}

void ServerBloc::handleLocalNameChanged(const OnLocalNameChanged& event) {
    publish(state().copyWith({.localName = event.name(), .clearLocalName = !event.name()}));
}
