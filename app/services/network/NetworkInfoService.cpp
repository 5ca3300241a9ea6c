/*
 * Builds a snapshot of the local IPv4 address, the wired MAC and the VPN state, and hands it out
 * on request or, driven by a timer, when it differs from the last one. The address comes first
 * because the MAC lookup needs the interface name found with it. The default route is asked for
 * the address, and failing that the listed interfaces are sorted by port kind. The route, port
 * kind and MAC lookups each have a macOS branch that runs tools and a Linux branch that reads
 * files, with the same result types. Checks are coroutines sharing `_lastInfo`, `_interfaceTypes`
 * and `_disposed`, which can change while one is suspended.
 */
#include "app/services/network/NetworkInfoService.h"

#include "app/services/network/VpnService.h"
#include "foundation/services/LoggerService.h"
#include "platform/NetworkInterfaceLister.h"
#include "platform/ProcessRunner.h"

#include <QRegularExpression>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

const QString tag = QStringLiteral("NetworkInfoService");

// The braces belong to xargs, not to us.
const QString defaultRouteCommand = QStringLiteral("route -n get default 2>/dev/null | grep 'interface:' | "
                                                   "awk '{print $2}' | xargs -I{} ipconfig getifaddr {}");

// Matched anywhere in a lower-cased interface name, so "vmnet" covers "vmnet8" and "docker" covers
// "docker0". Entries must be lower case, or they never match.
const QStringList virtualInterfaceNames{"vmware",    "vmnet",  "vbox",   "virtualbox", "hyper-v",
                                        "vethernet", "docker", "wsl",    "loopback",   "bluetooth",
                                        "tunnel",    "isatap", "teredo", "6to4"};

// Linux's ARPHRD_ETHER.
const QByteArray etherDeviceType = QByteArrayLiteral("1");
// Route flag RTF_UP of /proc/net/route.
constexpr uint routeUp = 0x1;

bool isUsableIpv4(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback();
}

// The needles are compared as they are, so the caller lower-cases the name first. An empty list
// matches nothing.
bool containsAny(const QString& lowerName, const QStringList& needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](const QString& n) { return lowerName.contains(n); });
}

// The exit code counts only for a process that started and ended by itself, so all three
// conditions are needed before its output is used.
bool succeeded(const ProcessResult& result) {
    return result.started && !result.crashed && result.exitCode == 0;
}

QString errorText(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

QString formName(NetworkInfoService::Form form) {
    return form == NetworkInfoService::Form::macOS ? QStringLiteral("macOS") : QStringLiteral("Linux");
}

// The interface that carries the default route: the lowest metric among the up routes to
// 0.0.0.0/0; the first one on a tie.
std::optional<QString> defaultRouteInterface(const QByteArray& routeTable) {
    // An empty `best` marks that no route was accepted yet, so a first route with any metric is
    // taken, even though `bestMetric` starts at 0.
    std::optional<QString> best;
    uint bestMetric = 0;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        // Columns are separated by tabs and padding; simplified() reduces each run to one space,
        // so the column numbers below hold. A blank last line becomes a single field and is
        // skipped by the size check.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // Field 1 is the destination and field 7 the mask, both in hex. Both must be zero: a zero
        // destination with another mask is not the default route. Eight fields are the minimum
        // because index 7 is read.
        if (fields.size() < 8 || fields[1] != "00000000" || fields[7] != "00000000")
            continue;
        bool flagsOk = false;
        bool metricOk = false;
        // Flags are hexadecimal and the metric is decimal. A line such as "eth0 00000000 0101A8C0
        // 0003 0 0 100 00000000" gives flags 3, whose lowest bit is set, so the route is up, and
        // metric 100.
        const uint flags = fields[3].toUInt(&flagsOk, 16);
        const uint metric = fields[6].toUInt(&metricOk);
        if (!flagsOk || !metricOk || !(flags & routeUp))
            continue;
        // With wlan0 at metric 600 and then eth0 at 100, eth0 replaces wlan0. The strict
        // comparison is what keeps the earlier line when metrics are equal.
        if (!best || metric < bestMetric) {
            best = QString::fromLocal8Bit(fields[0]);
            bestMetric = metric;
        }
    }
    return best;
}

} // namespace

NetworkInfoService::Form NetworkInfoService::currentForm() {
    return thisOsForm();
}

NetworkInfoService::NetworkInfoService(LoggerService& logger, VpnService& vpnService,
                                       const NetworkInterfaceLister& interfaceLister,
                                       ProcessRunner& processRunner, SystemFileReader systemFiles, Form form,
                                       QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _vpnService(vpnService)
    , _interfaceLister(interfaceLister)
    , _processRunner(processRunner)
    , _systemFiles(std::move(systemFiles))
    , _form(form) {
    // Sets only the default; the timer stays idle until startMonitoring() is called.
    _monitorTimer.setInterval(std::chrono::seconds(2));
    // A tick does not wait for the previous check; slow tools can make checks overlap.
    connect(&_monitorTimer, &QTimer::timeout, this, [this] { checkAndEmit(); });
}

QCoro::Task<void> NetworkInfoService::init() {
    _logger.log(QStringLiteral("✅ NetworkInfoService initialized"), tag, LogLevel::success);
    co_return;
}

// Works before or during monitoring; Qt restarts a running timer with the new interval.
void NetworkInfoService::setMonitorInterval(std::chrono::milliseconds interval) {
    _monitorTimer.setInterval(interval);
}

void NetworkInfoService::startMonitoring() {
    _monitorTimer.start();
    // Dividing by a floating-point 1000.0 keeps fractions, so an interval of 500 ms is logged as
    // 0.5s instead of 0s.
    const double seconds = _monitorTimer.interval() / 1000.0;
    _logger.log(QStringLiteral("🔍 Network monitoring started (interval: %1s)").arg(seconds), tag);
}

void NetworkInfoService::stopMonitoring() {
    _monitorTimer.stop();
    _logger.log(QStringLiteral("⏹️ Network monitoring stopped"), tag);
}

// Stopping the timer prevents new checks, but one already suspended in a co_await still runs to
// its end. The flag keeps that check from queueing its signal.
void NetworkInfoService::dispose() {
    stopMonitoring();
    _disposed = true;
}

// The steps run one after another, not in parallel. The VPN state is asked for even without a
// local address, so a disconnected computer still gets a full answer about its VPN.
QCoro::Task<NetworkInfo> NetworkInfoService::getNetworkInfo() {
    const std::optional<LocalAddress> local = co_await getLocalIpAndInterface();
    VpnInfo vpn = co_await _vpnService.checkVpnStatus();
    std::optional<QString> mac;
    // The test on `local` must come first, as it guards the dereference after it. On Wi-Fi, or
    // when the port kind is unknown, the MAC stays absent.
    if (local && co_await isEthernetInterface(local->interfaceName))
        mac = co_await getMacAddress(local->interfaceName);
    co_return NetworkInfo(local ? std::optional(local->address) : std::nullopt, std::move(mac),
                          std::move(vpn));
}

// Compares a fresh snapshot with the last one and signals only a difference. On the first check
// `_lastInfo` is empty and equals no snapshot, so that check signals whatever it found.
QCoro::Task<void> NetworkInfoService::checkAndEmit() {
    const NetworkInfo info = co_await getNetworkInfo();
    if (_lastInfo == info)
        co_return;
    // The new snapshot is stored before anything is announced, so the next check compares against
    // it. The old one is kept only to log which parts changed.
    const std::optional<NetworkInfo> previous = std::exchange(_lastInfo, info);
    if (!_disposed)
        QMetaObject::invokeMethod(
            this, [this, info] { Q_EMIT networkInfoChanged(info); }, Qt::QueuedConnection);
    logChanges(previous, info);
}

// On the first check the address and MAC are logged only when present, the VPN state always.
void NetworkInfoService::logChanges(const std::optional<NetworkInfo>& previous, const NetworkInfo& current) {
    // Without a previous snapshot this is empty, so a first check that finds no address compares
    // equal and does not log a disconnection.
    const std::optional<QString> previousIp = previous ? previous->ipAddress() : std::nullopt;
    if (previousIp != current.ipAddress()) {
        if (current.ipAddress())
            _logger.log(QStringLiteral("🌐 IP changed: %1").arg(*current.ipAddress()), tag);
        else
            _logger.log(QStringLiteral("🌐 Network disconnected"), tag, LogLevel::warning);
    }

    const std::optional<QString> previousMac = previous ? previous->macAddress() : std::nullopt;
    if (previousMac != current.macAddress()) {
        if (current.macAddress())
            _logger.log(QStringLiteral("🔗 MAC changed: %1").arg(*current.macAddress()), tag);
        else
            _logger.log(QStringLiteral("🔗 MAC not available"), tag, LogLevel::warning);
    }

    const VpnInfo& vpn = current.vpnInfo();
    // This has three states: unknown, off and on. Unknown differs from both true and false, which
    // is why the first check logs the VPN state even when it is off. If the VPN stays active and
    // only its type or address changes, nothing is logged here.
    const std::optional<bool> previousVpn =
        previous ? std::optional(previous->vpnInfo().isVpnActive()) : std::nullopt;
    if (previousVpn != vpn.isVpnActive()) {
        if (vpn.isVpnActive())
            _logger.log(QStringLiteral("🔒 VPN connected: %1 (%2)")
                            .arg(vpn.vpnType().value_or(QString()), vpn.vpnIp().value_or(QString())),
                        tag);
        else
            _logger.log(QStringLiteral("🔓 VPN disconnected"), tag);
    }
}

// Tries the default route first, then the first private address on a wired port, then the first on
// Wi-Fi. Returns nothing when the interfaces cannot be listed or none qualifies; only the listing
// failure is logged as an error.
QCoro::Task<std::optional<NetworkInfoService::LocalAddress>> NetworkInfoService::getLocalIpAndInterface() {
    const Result<QList<NetworkInterfaceEntry>> listed = _interfaceLister.interfaces();
    if (!listed) {
        _logger.log(QStringLiteral("❌ Error getting IP: %1").arg(listed.reason()), tag, LogLevel::error);
        co_return std::nullopt;
    }
    const QList<NetworkInterfaceEntry>& interfaces = *listed;
    QHash<QString, QString> interfaceByAddress;
    for (const auto& entry : interfaces)
        for (const QHostAddress& address : entry.addresses)
            if (isUsableIpv4(address))
                interfaceByAddress.insert(address.toString(), entry.name);

    // The default route wins unless it goes through a VPN, whose address the phone cannot reach.
    if (const std::optional<QString> active = co_await getActiveInternetIp(interfaces)) {
        // The route lookup yields only an address, so the map leads back to its interface name. An
        // address that no listed interface has is refused, and the fallback runs. The
        // virtual-interface and private-range filters are not applied on this path, so a default
        // route over a bridge is accepted.
        const auto found = interfaceByAddress.constFind(*active);
        if (found != interfaceByAddress.cend() && !isVpnInterface(*found)) {
            _logger.log(QStringLiteral("✅ Active internet: %1 -> %2").arg(*found, *active), tag);
            co_return LocalAddress{*active, *found};
        }
    }

    std::optional<LocalAddress> ethernet;
    std::optional<LocalAddress> wifi;
    for (const auto& entry : interfaces) {
        // Skipped by name before any address is looked at, so a VPN or virtual adapter is not
        // chosen in the fallback even when its address looks like an ordinary private one.
        if (isVpnInterface(entry.name) || isVirtualInterface(entry.name))
            continue;
        for (const QHostAddress& address : entry.addresses) {
            if (!isUsableIpv4(address))
                continue;
            const QString text = address.toString();
            if (isLinkLocalIp(text) || isVirtualIp(text) || !VpnService::isStandardPrivateIp(text))
                continue;
            // On macOS the first of these calls may run `networksetup` and later ones use the kept
            // answer; on Linux each call reads /sys again.
            const bool isEthernet = co_await isEthernetInterface(entry.name);
            const bool isWifi = co_await isWifiInterface(entry.name);
            if (isEthernet && !ethernet)
                ethernet = LocalAddress{text, entry.name};
            else if (isWifi && !wifi)
                wifi = LocalAddress{text, entry.name};
        }
    }
    // Decided only after the whole loop, so a wired address wins even when a Wi-Fi interface is
    // listed before it.
    if (ethernet) {
        _logger.log(
            QStringLiteral("✅ Fallback (Ethernet): %1 -> %2").arg(ethernet->interfaceName, ethernet->address),
            tag);
        co_return ethernet;
    }
    if (wifi) {
        _logger.log(QStringLiteral("✅ Fallback (WiFi): %1 -> %2").arg(wifi->interfaceName, wifi->address),
                    tag);
        co_return wifi;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>>
NetworkInfoService::getActiveInternetIp(const QList<NetworkInterfaceEntry>& interfaces) {
    // The co_await stays inside the try so that an exception thrown in the awaited coroutine is
    // caught here. Any failure becomes an empty result, which sends the caller to its fallback.
    try {
        if (_form == Form::macOS)
            co_return co_await getActiveIpMacOS();
        co_return getActiveIpLinux(interfaces);
    } catch (const std::exception& e) {
        _logger.log(QStringLiteral("⚠️ Error detecting active IP: %1").arg(errorText(e)), tag,
                    LogLevel::warning);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> NetworkInfoService::getActiveIpMacOS() {
    // Arguments are built before the co_await: GCC 12 cannot keep a braced list across it.
    const QStringList arguments{QStringLiteral("-c"), defaultRouteCommand};
    ProcessResult result;
    // Collects both ways of failing to run the command, an exception and a process that did not
    // start, so that they share one warning below.
    std::optional<QString> failure;
    try {
        result = co_await _processRunner.run(QStringLiteral("sh"), arguments);
        if (!result.started)
            failure = result.errorString;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure) {
        _logger.log(QStringLiteral("⚠️ macOS route detection failed: %1").arg(*failure), tag,
                    LogLevel::warning);
        co_return std::nullopt;
    }
    const QString address = QString::fromUtf8(result.standardOutput).trimmed();
    // A shell pipe reports the exit code of its last command, so a missing default route does not
    // show as a failure of `route`. It shows as empty output, which is why both tests are needed.
    // Being offline is normal, so no warning is logged.
    if (!succeeded(result) || address.isEmpty())
        co_return std::nullopt;
    _logger.log(QStringLiteral("🌐 Internet active on: %1").arg(address), tag);
    co_return address;
}

// The first IPv4 address of the interface that carries the default route.
std::optional<QString> NetworkInfoService::getActiveIpLinux(const QList<NetworkInterfaceEntry>& interfaces) {
    const std::optional<QByteArray> routeTable = _systemFiles.read(QStringLiteral("/proc/net/route"));
    if (!routeTable) {
        _logger.log(QStringLiteral("⚠️ Linux route detection failed: cannot read /proc/net/route"), tag,
                    LogLevel::warning);
        return std::nullopt;
    }
    const std::optional<QString> routeInterface = defaultRouteInterface(*routeTable);
    if (!routeInterface)
        return std::nullopt;
    // The route table gives a name only, so its address is taken from the interface list. If the
    // interface is missing there or has no usable IPv4 address, the result is empty.
    for (const auto& entry : interfaces) {
        if (entry.name != *routeInterface)
            continue;
        for (const QHostAddress& address : entry.addresses) {
            if (!isUsableIpv4(address))
                continue;
            const QString text = address.toString();
            _logger.log(QStringLiteral("🌐 Internet active on: %1").arg(text), tag);
            return text;
        }
    }
    return std::nullopt;
}

// macOS: `networksetup` is asked once and its answer kept for the life of the service (an empty
// or failed read is tried again). Linux: /sys is cheap to read, so the kinds are read at each
// call, and an adapter plugged in later is known at the next check.
QCoro::Task<NetworkInfoService::InterfaceTypes> NetworkInfoService::getInterfaceTypes() {
    // A copy: QCoro moves from a non-const lvalue given to co_return, which would empty the cache.
    if (_form == Form::macOS && _interfaceTypes && !_interfaceTypes->isEmpty())
        co_return InterfaceTypes(*_interfaceTypes);
    // An empty table stands here while the tool runs. A check that overlaps this one sees it as
    // empty and asks for itself instead of taking it as an answer.
    _interfaceTypes = InterfaceTypes();
    Result<InterfaceTypes> types = InterfaceTypes();
    if (_form == Form::macOS)
        types = co_await getMacOSInterfaceTypes();
    else
        types = getLinuxInterfaceTypes();
    // A failure is reported to callers as an empty table, so every interface then counts as
    // neither Ethernet nor Wi-Fi and the fallback search finds nothing.
    if (!types) {
        _interfaceTypes.reset();
        _logger.log(QStringLiteral("⚠️ Could not get %1 interface types: %2")
                        .arg(formName(_form), types.reason()),
                    tag, LogLevel::warning);
        co_return InterfaceTypes();
    }
    _interfaceTypes = *types;
    co_return InterfaceTypes(*types);
}

// Device name -> lower-case hardware port name, from "Hardware Port:" / "Device:" line pairs.
QCoro::Task<Result<NetworkInfoService::InterfaceTypes>> NetworkInfoService::getMacOSInterfaceTypes() {
    const QStringList arguments{QStringLiteral("-listallhardwareports")};
    const ProcessResult result = co_await _processRunner.run(QStringLiteral("networksetup"), arguments);
    if (!result.started)
        co_return Failure{result.errorString};
    InterfaceTypes types;
    // A tool that ran but reported an error gives an empty table, not a Failure, so no warning is
    // logged, and the empty result makes the next call ask again.
    if (!succeeded(result))
        co_return types;
    // Remembers the latest port line until its device line arrives; a device line before any port
    // line is ignored. "Hardware Port: Wi-Fi" followed by "Device: en0" stores en0 -> "wi-fi". The
    // offsets 14 and 7 are the lengths of the two labels.
    std::optional<QString> currentPort;
    for (const QString& line : QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Hardware Port:")))
            currentPort = line.mid(14).trimmed().toLower();
        else if (line.startsWith(QLatin1String("Device:")) && currentPort)
            types.insert(line.mid(7).trimmed(), *currentPort);
    }
    co_return types;
}

// Wireless devices have a wireless or phy80211 entry; a physical Ethernet device is of type
// ARPHRD_ETHER with a bus device behind it (bridges, veth and docker devices have none).
Result<NetworkInfoService::InterfaceTypes> NetworkInfoService::getLinuxInterfaceTypes() const {
    const QString classDirectory = QStringLiteral("/sys/class/net");
    const std::optional<QStringList> devices = _systemFiles.entries(classDirectory);
    if (!devices)
        return Failure{QStringLiteral("cannot list /sys/class/net")};
    InterfaceTypes types;
    for (const QString& device : *devices) {
        const QString directory = classDirectory + QLatin1Char('/') + device;
        // Tested before the device type because wireless cards usually report the Ethernet type
        // and have a bus device too; in the other order they would be recorded as wired. Devices
        // that match neither branch get no entry.
        if (_systemFiles.exists(directory + QLatin1String("/wireless")) ||
            _systemFiles.exists(directory + QLatin1String("/phy80211")))
            types.insert(device, QStringLiteral("wi-fi"));
        else if (_systemFiles.read(directory + QLatin1String("/type")).value_or(QByteArray()).trimmed() ==
                     etherDeviceType &&
                 _systemFiles.exists(directory + QLatin1String("/device")))
            types.insert(device, QStringLiteral("ethernet"));
    }
    return types;
}

// The name is taken by value so that the coroutine owns it across the co_await. An interface
// missing from the table gives an empty kind, hence false. On macOS the kind is a port name, so
// "usb 10/100/1000 lan" counts through "lan".
QCoro::Task<bool> NetworkInfoService::isEthernetInterface(QString interfaceName) {
    const QString port = (co_await getInterfaceTypes()).value(interfaceName);
    co_return port.contains(QLatin1String("ethernet")) || port.contains(QLatin1String("lan"));
}

// Linux stores exactly "wi-fi"; the macOS port name is only searched for either spelling, so extra
// words around it do not matter.
QCoro::Task<bool> NetworkInfoService::isWifiInterface(QString interfaceName) {
    const QString port = (co_await getInterfaceTypes()).value(interfaceName);
    co_return port.contains(QLatin1String("wi-fi")) || port.contains(QLatin1String("wifi"));
}

// Does not check that the interface is wired; getNetworkInfo() does that before calling. An
// exception is logged and becomes an absent MAC.
QCoro::Task<std::optional<QString>> NetworkInfoService::getMacAddress(QString interfaceName) {
    try {
        if (_form == Form::macOS)
            co_return co_await getMacMacOS(interfaceName);
        co_return getMacLinux(interfaceName);
    } catch (const std::exception& e) {
        _logger.log(QStringLiteral("❌ Error getting MAC: %1").arg(errorText(e)), tag, LogLevel::error);
    }
    co_return std::nullopt;
}

// The interface's own "ether" line, else the first of en0, en1 and en2 that has one.
QCoro::Task<std::optional<QString>> NetworkInfoService::getMacMacOS(QString interfaceName) {
    static const QRegularExpression etherPattern(QStringLiteral(R"(ether\s+([0-9a-fA-F:]+))"));
    // The order is the preference. If en5 has no "ether" line and en0 has one, the address of en0
    // is returned for en5.
    const QStringList candidates{interfaceName, QStringLiteral("en0"), QStringLiteral("en1"),
                                 QStringLiteral("en2")};
    try {
        for (const QString& candidate : candidates) {
            const QStringList arguments{candidate};
            const ProcessResult result = co_await _processRunner.run(QStringLiteral("ifconfig"), arguments);
            // An interface that does not exist makes `ifconfig` fail, which only moves the search
            // on to the next candidate.
            if (!succeeded(result))
                continue;
            const QRegularExpressionMatch match =
                etherPattern.match(QString::fromUtf8(result.standardOutput));
            if (match.hasMatch())
                co_return match.captured(1).toUpper();
        }
    } catch (const std::exception&) {
        // Without a MAC the window simply shows none.
    }
    co_return std::nullopt;
}

// Returns the address in upper case, as the macOS branch does, so "aa:bb:cc:dd:ee:ff" becomes
// "AA:BB:CC:DD:EE:FF".
std::optional<QString> NetworkInfoService::getMacLinux(const QString& interfaceName) const {
    static const QRegularExpression macPattern(QStringLiteral("^([0-9a-fA-F]{2}:)+[0-9a-fA-F]{2}$"));
    // Names come from the system; still, none may lead out of /sys/class/net.
    if (interfaceName.isEmpty() || interfaceName.contains(QLatin1Char('/')) ||
        interfaceName.startsWith(QLatin1Char('.')))
        return std::nullopt;
    const std::optional<QByteArray> content =
        _systemFiles.read(QStringLiteral("/sys/class/net/%1/address").arg(interfaceName));
    if (!content)
        return std::nullopt;
    const QString mac = QString::fromLatin1(content->trimmed());
    // Devices without a hardware address can have an empty or differently shaped file; anything
    // but colon-separated hex pairs counts as no MAC. The trim above removes the newline that ends
    // the file.
    if (!macPattern.match(mac).hasMatch())
        return std::nullopt;
    return mac.toUpper();
}

bool NetworkInfoService::isVpnInterface(const QString& interfaceName) {
    return containsAny(interfaceName.toLower(), VpnService::vpnInterfaceNames());
}

bool NetworkInfoService::isVirtualInterface(const QString& interfaceName) {
    return containsAny(interfaceName.toLower(), virtualInterfaceNames);
}

// 169.254.x.x is what a system gives itself when no DHCP server answers, so such an address does
// not show a working network. Text without exactly four parts is not link-local.
bool NetworkInfoService::isLinkLocalIp(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    return parts.size() == 4 && parts[0] == QLatin1String("169") && parts[1] == QLatin1String("254");
}

// Host-side addresses that virtual machine software gives itself, such as 192.168.56.1;
// 192.168.0.1 to 192.168.2.1 are ordinary routers and stay.
bool NetworkInfoService::isVirtualIp(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    const auto number = [&](int i) {
        return parts[i].toInt();
    }; // not a number: 0
    return number(0) == 192 && number(1) == 168 && number(2) > 2 && number(3) == 1;
}
