#pragma once

#include "app/models/VpnInfo.h"

#include <QMetaType>
#include <QString>
#include <optional>

// What the user types into the phone app (address, wired MAC) and whether a VPN is active.
// Immutable.
class NetworkInfo {
public:
    NetworkInfo() = default;
    NetworkInfo(std::optional<QString> ipAddress, std::optional<QString> macAddress, VpnInfo vpnInfo)
        : _ipAddress(std::move(ipAddress))
        , _macAddress(std::move(macAddress))
        , _vpnInfo(std::move(vpnInfo)) {}

    // The chosen local IPv4 address in dotted form.
    const std::optional<QString>& ipAddress() const { return _ipAddress; }
    // Upper-case pairs joined by ":"; only for an Ethernet interface.
    const std::optional<QString>& macAddress() const { return _macAddress; }
    const VpnInfo& vpnInfo() const { return _vpnInfo; }

    bool operator==(const NetworkInfo&) const = default;

private:
    std::optional<QString> _ipAddress;
    std::optional<QString> _macAddress;
    VpnInfo _vpnInfo;
};

Q_DECLARE_METATYPE(NetworkInfo)
