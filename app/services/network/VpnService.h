#pragma once

#include "app/models/VpnInfo.h"
#include "platform/NetworkInterfaceLister.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

class LoggerService;

// Tells whether a VPN is active, from the names and IPv4 addresses of the network interfaces
// alone: it runs no tools and asks no VPN software.
class VpnService : public QObject {
    Q_OBJECT
public:
    VpnService(LoggerService& logger, const NetworkInterfaceLister& interfaceLister,
               QObject* parent = nullptr);

    QCoro::Task<void> init();
    // Never fails: a failed enumeration counts as no VPN.
    QCoro::Task<VpnInfo> checkVpnStatus();

    // 10/8, 172.16/12 and 192.168/16; anything but four dot-separated numbers is not private.
    static bool isStandardPrivateIp(const QString& address);
    // Substrings of lower-case interface names that mark a VPN interface, in the order tested.
    static const QStringList& vpnInterfaceNames();

private:
    VpnInfo checkVpnInterfaces();
    VpnInfo checkVpnByIpRange();
    // The interfaces; none, with `failureLine` and the reason in the log, when they cannot be listed.
    QList<NetworkInterfaceEntry> interfacesOrNone(const QString& failureLine);
    static bool isVpnIpRange(const QString& address);
    static QString guessVpnTypeByIp();

    LoggerService& _logger;
    const NetworkInterfaceLister& _interfaceLister;
};
