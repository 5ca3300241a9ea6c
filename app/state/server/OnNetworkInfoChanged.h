/*
 * Carries one set of network facts to ServerBloc, from the initial query or a later change signal;
 * the values are fixed at construction and read by const reference.
 */
#pragma once

#include "app/models/NetworkInfo.h"
#include "app/models/VpnInfo.h"
#include "app/state/server/ServerEvent.h"

#include <QString>
#include <optional>

// New address facts. An absent address clears the one shown; an absent VPN hint keeps it.
class OnNetworkInfoChanged : public ServerEvent {
public:
    OnNetworkInfoChanged(std::optional<QString> ipAddress, std::optional<QString> macAddress,
                         std::optional<VpnInfo> vpnInfo)
        : _ipAddress(std::move(ipAddress))
        , _macAddress(std::move(macAddress))
        , _vpnInfo(std::move(vpnInfo)) {}

    // Unpacks the facts through the constructor above, so both ways of building give equal events
    // for equal facts.
    explicit OnNetworkInfoChanged(const NetworkInfo& info)
        : OnNetworkInfoChanged(info.ipAddress(), info.macAddress(), info.vpnInfo()) {}

    const std::optional<QString>& ipAddress() const { return _ipAddress; }
    const std::optional<QString>& macAddress() const { return _macAddress; }
    const std::optional<VpnInfo>& vpnInfo() const { return _vpnInfo; }

    // Two absent values count as equal; an absent value differs from a present one, even an empty
    // string.
    bool operator==(const OnNetworkInfoChanged& other) const {
        return _ipAddress == other._ipAddress && _macAddress == other._macAddress &&
               _vpnInfo == other._vpnInfo;
    }

private:
    std::optional<QString> _ipAddress;
    std::optional<QString> _macAddress;
    std::optional<VpnInfo> _vpnInfo;
};
