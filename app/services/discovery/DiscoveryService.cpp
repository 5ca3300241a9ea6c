/*
 * Keeps the local network's DNS-SD announcements in step with the command server and the web
 * remote, and finds out whether this computer's ".local" name leads to it. Status changes, port
 * changes and the retry timer all end in `sync`, which works out what should be announced and lets
 * `apply` compare that with what is live in each slot. Failures drop the failed object and start
 * the timer, so the next `sync` tries again. Until `dispose` has run this loop stays active;
 * afterwards `sync` does nothing.
 */
#include "app/services/discovery/DiscoveryService.h"

#include "app/core/AppModeService.h"
#include "app/core/AppVersion.h"
#include "app/services/server/TcpServerService.h"
#include "app/services/webremote/WebRemoteService.h"
#include "contract/Discovery.h"
#include "foundation/services/LoggerService.h"
#include "platform/NetworkInterfaceLister.h"
#include "platform/ServiceAnnouncer.h"

namespace {

const QString kTag = QStringLiteral("DiscoveryService");

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

DiscoveryService::Options DiscoveryService::Options::forThisComputer() {
    const QString name = fromStd(contract::thisComputerName());
    return {.computerName = name, .hostName = name, .version = bundleVersion()};
}

DiscoveryService::DiscoveryService(LoggerService& logger, ServiceAnnouncer& announcer,
                                   TcpServerService& server, AppModeService& appMode,
                                   NetworkInterfaceLister& interfaces, Options options, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _announcer(announcer)
    , _server(server)
    , _appMode(appMode)
    , _interfaces(interfaces)
    , _options(std::move(options)) {
    // One failure leads to one retry; `retryLater` starts the timer again if that attempt fails
    // too.
    _retry.setSingleShot(true);
    connect(&_retry, &QTimer::timeout, this, [this] { sync(); });
}

DiscoveryService::~DiscoveryService() {
    dispose();
}

QCoro::Task<void> DiscoveryService::init() {
    // Read when it arrives: by then the status may have moved on.
    _server.statusStream().listen(this, [this](ServerStatus) { sync(); });
    // The server may already be running, so its present state is applied without waiting for a
    // change.
    sync();
    _logger.log(QStringLiteral("✅ DiscoveryService initialized"), kTag, LogLevel::success);
    co_return;
}

void DiscoveryService::dispose() {
    if (_disposed)
        return;
    // Set before anything is torn down, so a `sync` or `retryLater` reached from here on has no
    // effect. The flag also makes the destructor's call harmless after an explicit `dispose`.
    _disposed = true;
    _retry.stop();
    withdraw(_command);
    withdraw(_web);
    _hostWatch.reset();
}

void DiscoveryService::setWebRemotePort(int port) {
    _webRemotePort = port;
    sync();
}

// Translates the web remote's state into a port, with 0 for every state but listening, which
// withdraws the web service. The lambda refers to `webRemote`, but Qt drops the connection when
// that sender is destroyed. The direct call at the end picks up the state it is in now.
void DiscoveryService::followWebRemote(WebRemoteService& webRemote) {
    const auto follow = [this, &webRemote] {
        const bool serving = webRemote.state() == WebRemoteService::State::listening;
        setWebRemotePort(serving ? webRemote.listeningPort() : 0);
    };
    connect(&webRemote, &WebRemoteService::stateChanged, this, follow);
    follow();
}

std::optional<QString> DiscoveryService::commandServiceName() const {
    return _command.announcedName;
}

std::optional<QString> DiscoveryService::webServiceName() const {
    return _web.announcedName;
}

std::optional<AnnouncedService> DiscoveryService::wantedCommandService() const {
    // The daemon announces itself in the standalone mode.
    const int port = _server.listeningPort();
    // The port is checked as well as the status, because it is narrowed to `quint16` below and 0
    // or less is no port to announce.
    if (_appMode.isStandalone() || _server.status() != ServerStatus::running || port <= 0)
        return std::nullopt;
    const contract::TxtEntries txt =
        contract::commandServiceTxt(_options.version.toStdString(), contract::kInAppMode);
    return AnnouncedService{.name =
                                fromStd(contract::serviceInstanceName(_options.computerName.toStdString())),
                            .type = fromStd(std::string(contract::kCommandServiceType)),
                            .port = static_cast<quint16>(port),
                            .txt = QByteArray::fromStdString(contract::txtRecordData(txt))};
}

std::optional<AnnouncedService> DiscoveryService::wantedWebService() const {
    if (_webRemotePort <= 0)
        return std::nullopt;
    return AnnouncedService{.name =
                                fromStd(contract::serviceInstanceName(_options.computerName.toStdString())),
                            .type = fromStd(std::string(contract::kWebServiceType)),
                            .port = static_cast<quint16>(_webRemotePort),
                            .txt = QByteArray::fromStdString(contract::txtRecordData({{"path", "/"}}))};
}

void DiscoveryService::sync() {
    if (_disposed)
        return;
    // Both wishes are computed afresh from current state, so callers need not say what changed and
    // extra calls cost nothing when nothing differs.
    _command.wanted = wantedCommandService();
    _web.wanted = wantedWebService();
    apply(_command);
    apply(_web);
    watchHostName();
}

void DiscoveryService::apply(Slot& slot) {
    // An unchanged service stays up without interruption. After a failure `live` is null, so the
    // same wish passes this test and is announced again. If the port goes from 9000 to 9001, the
    // wish differs from `current`, and the old announcement is withdrawn before the new one is
    // made.
    if (slot.live && slot.wanted == slot.current)
        return;
    withdraw(slot);
    slot.current = slot.wanted;
    if (!slot.wanted)
        return;
    slot.live = _announcer.announce(*slot.wanted);
    ServiceAnnouncement* live = slot.live.get();
    connect(live, &ServiceAnnouncement::announced, this, [this, &slot, live](const QString& name) {
        // Guards against a signal from an announcement that has since been replaced: its name must
        // not be stored for the new one.
        if (slot.live.get() != live || !slot.current)
            return;
        slot.announcedName = name;
        // A confirmed announcement ends the quiet period, so the next failure is logged again.
        _failureLogged = false;
        _logger.log(fromStd(contract::announcedLine(name.toStdString(), slot.current->type.toStdString(),
                                                    slot.current->port)),
                    kTag, LogLevel::success);
    });
    connect(live, &ServiceAnnouncement::failed, this,
            [this, &slot, live](const QString& reason, bool noService) {
                if (slot.live.get() == live)
                    onFailed(slot, reason, noService);
            });
}

void DiscoveryService::withdraw(Slot& slot) {
    // Only a confirmed announcement is reported as withdrawn; one still waiting for its
    // confirmation goes silently. The line needs name and type, hence the log before the resets.
    if (slot.live && slot.announcedName && slot.current)
        _logger.log(QStringLiteral("📣 Withdrawn from the local network: \"%1\" (%2)")
                        .arg(*slot.announcedName, slot.current->type),
                    kTag, LogLevel::info);
    slot.live.reset();
    slot.current.reset();
    slot.announcedName.reset();
}

// Leaves the slot with no live object but with `current` still set: the message below reads the
// refused name from it, and the null `live` is what makes `apply` try again.
void DiscoveryService::onFailed(Slot& slot, const QString& reason, bool noService) {
    // The failing object is signalling: it goes in a later turn.
    slot.live.release()->deleteLater();
    // Cleared here so that the `withdraw` at the next attempt does not log a withdrawal for a
    // service that had already failed.
    slot.announcedName.reset();
    if (noService)
        logFailure(
            fromStd(contract::notAnnouncedLine("no DNS-SD service runs (" + reason.toStdString() + ")")));
    else
        logFailure(fromStd(contract::notAnnouncedLine("the DNS-SD service refused \"" +
                                                      slot.current->name.toStdString() + "\" (" +
                                                      reason.toStdString() + ")")));
    retryLater();
}

void DiscoveryService::watchHostName() {
    // One watch serves until it fails or the service is disposed of. As each `sync` comes through
    // here, the retry after a failed watch creates the new one.
    if (_hostWatch || _options.hostName.isEmpty())
        return;
    _hostWatch = _announcer.watchHostAddresses(_options.hostName + QStringLiteral(".local"));
    HostAddressWatch* watch = _hostWatch.get();
    connect(watch, &HostAddressWatch::addressesChanged, this,
            [this, watch](const QList<QHostAddress>& addresses) {
                if (_hostWatch.get() == watch)
                    onHostAddresses(addresses);
            });
    connect(watch, &HostAddressWatch::failed, this, [this, watch](const QString& reason, bool noService) {
        if (_hostWatch.get() != watch)
            return;
        // Released rather than reset, because the watch is in the middle of emitting this signal
        // and must not be deleted under it.
        _hostWatch.release()->deleteLater();
        // Without a watch nothing vouches for the name any more, so an empty list is reported,
        // which withdraws a name that was known.
        onHostAddresses({});
        if (noService)
            logFailure(
                fromStd(contract::notAnnouncedLine("no DNS-SD service runs (" + reason.toStdString() + ")")));
        retryLater();
    });
}

void DiscoveryService::onHostAddresses(const QList<QHostAddress>& addresses) {
    _hostAddresses = addresses;
    // Another computer may hold the name, when the DNS-SD service had to rename this one: the
    // name counts only when it leads here.
    bool leadsHere = false;
    // One shared address between the resolved list and this computer's interfaces is enough. If
    // the interfaces cannot be listed, `leadsHere` stays false and the name is not offered.
    if (const auto interfaces = _interfaces.interfaces(); interfaces)
        for (const NetworkInterfaceEntry& entry : interfaces.value())
            for (const QHostAddress& own : entry.addresses)
                leadsHere = leadsHere || addresses.contains(own);
    const std::optional<QString> name =
        leadsHere ? std::optional(_options.hostName + QStringLiteral(".local")) : std::nullopt;
    if (name == _localName)
        return;
    // In the other branch `_localName` holds a value: `name` is empty there and the two differ, so
    // reading it is valid.
    if (name)
        _logger.log(QStringLiteral("🌐 Local name: %1").arg(*name), kTag, LogLevel::info);
    else
        _logger.log(QStringLiteral("🌐 Local name %1 no longer resolves").arg(*_localName), kTag,
                    LogLevel::info);
    _localName = name;
    Q_EMIT localNameChanged(name.value_or(QString()));
}

// The flag is shared by both slots and the host watch, so when the DNS-SD service is down, the
// first failure is logged and the others, retries included, stay quiet until an announcement
// succeeds.
void DiscoveryService::logFailure(const QString& line) {
    if (_failureLogged)
        return;
    _failureLogged = true;
    _logger.log(line, kTag, LogLevel::warning);
}

void DiscoveryService::retryLater() {
    // A timer already running is left alone: if both slots fail shortly after each other, the
    // second does not push the retry back, and one `sync` serves both.
    if (!_disposed && !_retry.isActive())
        _retry.start(_options.retryInterval);
}
