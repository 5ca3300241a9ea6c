/*
 * Decides in two passes whether a VPN is active: first by interface name, then, when no named
 * interface has a usable address, by address range. Both passes take a fresh list through
 * interfacesOrNone() and stop at the first interface that fits, so a result describes one
 * interface even when several tunnels are up. Only the name pass can catch a tunnel with an
 * ordinary private address, because the range test rejects those. Nothing is remembered between
 * calls.
 */
#include "app/services/network/VpnService.h"

#include "foundation/services/LoggerService.h"
#include "platform/NetworkInterfaceLister.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

const QString tag = QStringLiteral("VpnService");

// The four numbers of a dotted IPv4 address; none unless there are exactly four parts and each
// is a decimal number.
std::optional<std::array<uint, 4>> dottedQuad(const QString& address) {
    const auto parts = QStringView(address).split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<uint, 4> numbers{};
    for (qsizetype i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        // all_of is true for an empty part, so "10..0.1", which splits into four parts, needs the
        // isEmpty test. The digit test turns away signs and spaces that toUInt alone would accept,
        // as in "+10".
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        // Digits alone are not enough: a run too long for a uint makes toUInt fail, and the whole
        // address is then refused.
        bool ok = false;
        numbers[i] = part.toUInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

// Leaves out IPv6, so an interface that holds nothing but IPv6 addresses is passed over by both
// checks.
bool isUsableIpv4(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback();
}

} // namespace

VpnService::VpnService(LoggerService& logger, const NetworkInterfaceLister& interfaceLister, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _interfaceLister(interfaceLister) {}

// Has nothing to wait for: the constructor leaves the service ready, and checkVpnStatus() does not
// depend on this call.
QCoro::Task<void> VpnService::init() {
    _logger.log(QStringLiteral("✅ VpnService initialized"), tag, LogLevel::success);
    co_return;
}

const QStringList& VpnService::vpnInterfaceNames() {
    // Built once, at the first call, so the returned reference stays valid. Entries must be lower
    // case: the callers' contains() is case-sensitive and runs on a lower-cased name.
    static const QStringList names{"tun",        "tap",       "ppp",        "vpn",        "wg",
                                   "utun",       "ipsec",     "wintun",     "wireguard",  "nordlynx",
                                   "nordtun",    "proton",    "mullvad",    "tailscale",  "zerotier",
                                   "zt",         "hamachi",   "ovpn",       "cscotun",    "cisco",
                                   "anyconnect", "fortissl",  "fortitun",   "fgt",        "pulse",
                                   "juniper",    "jnpr",      "gpd",        "pangp",      "globalprotect",
                                   "softether",  "sevpn",     "cloudflare", "warp",       "mozwg",
                                   "windscribe", "hideme",    "ipvanish",   "tunnelbear", "hotspot",
                                   "anchorfree", "strongvpn", "vyprvpn",    "goldenfrog"};
    return names;
}

// Never suspends, so both passes run within the caller's turn. When listing fails, each pass logs
// its own line and the answer is none.
QCoro::Task<VpnInfo> VpnService::checkVpnStatus() {
    if (VpnInfo byName = checkVpnInterfaces(); byName.isVpnActive())
        co_return byName;
    if (VpnInfo byRange = checkVpnByIpRange(); byRange.isVpnActive())
        co_return byRange;
    co_return VpnInfo::none();
}

QList<NetworkInterfaceEntry> VpnService::interfacesOrNone(const QString& failureLine) {
    const Result<QList<NetworkInterfaceEntry>> interfaces = _interfaceLister.interfaces();
    if (!interfaces)
        _logger.log(failureLine.arg(interfaces.reason()), tag, LogLevel::error);
    return interfaces.valueOr({});
}

VpnInfo VpnService::checkVpnInterfaces() {
    for (const auto& entry : interfacesOrNone(QStringLiteral("❌ Error checking VPN interfaces: %1"))) {
        const QString lowerName = entry.name.toLower();
        for (const QString& vpnName : vpnInterfaceNames()) {
            if (!lowerName.contains(vpnName))
                continue;
            for (const QHostAddress& address : entry.addresses) {
                if (!isUsableIpv4(address))
                    continue;
                _logger.log(QStringLiteral("🔒 VPN detected via interface: %1").arg(entry.name), tag);
                return VpnInfo(true, entry.name, guessVpnTypeByIp(), address.toString());
            }
        }
    }
    return VpnInfo::none();
}

VpnInfo VpnService::checkVpnByIpRange() {
    for (const auto& entry : interfacesOrNone(QStringLiteral("❌ Error checking VPN by IP range: %1"))) {
        const QString lowerName = entry.name.toLower();
        if (lowerName.contains(QLatin1String("loopback")) || lowerName.contains(QLatin1String("lo")))
            continue;
        for (const QHostAddress& address : entry.addresses) {
            const QString text = address.toString();
            if (!isUsableIpv4(address) || !isVpnIpRange(text))
                continue;
            _logger.log(QStringLiteral("🔒 VPN detected via IP range: %1").arg(text), tag);
            return VpnInfo(true, entry.name, guessVpnTypeByIp(), text);
        }
    }
    return VpnInfo::none();
}

bool VpnService::isStandardPrivateIp(const QString& address) {
    const auto quad = dottedQuad(address);
    if (!quad)
        return false;
    const uint first = (*quad)[0];
    const uint second = (*quad)[1];
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

// Carrier-grade NAT (Tailscale and the like), Hamachi's 25/8 and the benchmark and documentation
// ranges some VPNs hand out; every 100.x counts, not only 100.64/10.
bool VpnService::isVpnIpRange(const QString& address) {
    const auto quad = dottedQuad(address);
    if (!quad)
        return false;
    const uint first = (*quad)[0];
    const uint second = (*quad)[1];
    if (first == 100 && second >= 64 && second <= 127)
        return true;
    if (first == 25)
        return true;
    if (isStandardPrivateIp(address))
        return false;
    return first == 100 || first == 198 || first == 203;
}

// Addresses say nothing reliable about the kind of VPN.
QString VpnService::guessVpnTypeByIp() {
    return QStringLiteral("VPN");
}
