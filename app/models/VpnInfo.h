/*
 * Holds the outcome of a VPN check as a value that is set at construction and then only read,
 * compared or replaced as a whole.
 */
#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Whether a VPN is active, and which interface and address showed it. Immutable.
class VpnInfo {
public:
    // The no-VPN result.
    VpnInfo() = default;
    // Stores the parts as given and does not check that the flag agrees with the optional details.
    VpnInfo(bool isVpnActive, std::optional<QString> interfaceName, std::optional<QString> vpnType,
            std::optional<QString> vpnIp)
        : _isVpnActive(isVpnActive)
        , _interfaceName(std::move(interfaceName))
        , _vpnType(std::move(vpnType))
        , _vpnIp(std::move(vpnIp)) {}

    // Equal to a default-constructed object: inactive, with no details.
    static VpnInfo none() { return {}; }

    bool isVpnActive() const { return _isVpnActive; }
    const std::optional<QString>& interfaceName() const { return _interfaceName; }
    const std::optional<QString>& vpnType() const { return _vpnType; }
    const std::optional<QString>& vpnIp() const { return _vpnIp; }

    // Compares the details as well as the flag, so a changed address alone makes two results
    // differ.
    bool operator==(const VpnInfo&) const = default;

private:
    bool _isVpnActive = false;
    std::optional<QString> _interfaceName;
    std::optional<QString> _vpnType;
    std::optional<QString> _vpnIp;
};

Q_DECLARE_METATYPE(VpnInfo)
