#pragma once

#include "app/models/NetworkInfo.h"
#include "platform/OsForm.h"
#include "platform/Result.h"
#include "platform/SystemFileReader.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>

class LoggerService;
class NetworkInterfaceLister;
class ProcessRunner;
class VpnService;
struct NetworkInterfaceEntry;

// Finds what the user types into the phone app: the local IPv4 address on the phone's network,
// the MAC address of a wired interface, and whether a VPN is active. Offers a one-off query and a
// monitor that checks every 2 seconds and signals each change.
//
// The macOS form asks `route`/`ipconfig`, `networksetup` and `ifconfig`; the Linux form reads
// /proc/net/route and /sys/class/net and starts no process at all.
class NetworkInfoService : public QObject {
    Q_OBJECT
public:
    using Form = OsForm;

    // The form of the system this binary runs on.
    static Form currentForm();

    NetworkInfoService(LoggerService& logger, VpnService& vpnService,
                       const NetworkInterfaceLister& interfaceLister, ProcessRunner& processRunner,
                       SystemFileReader systemFiles = SystemFileReader(), Form form = currentForm(),
                       QObject* parent = nullptr);

    QCoro::Task<void> init();
    // Never fails: whatever cannot be found is absent.
    QCoro::Task<NetworkInfo> getNetworkInfo();
    QCoro::Task<std::optional<QString>> getMacAddress(QString interfaceName);

    // The first check runs one interval after the start, not at once.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return _monitorTimer.isActive(); }
    // Stops the monitor for good; no change is signalled afterwards.
    void dispose();

    // 2 seconds unless a test asks for less.
    void setMonitorInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    // Each change the monitor finds, delivered through the event loop (never from inside a call
    // of ours); listeners get only changes found after they connected.
    void networkInfoChanged(const NetworkInfo& info);

private:
    struct LocalAddress {
        QString address;
        QString interfaceName;
    };
    using InterfaceTypes = QHash<QString, QString>; // device name -> lower-case port kind

    QCoro::Task<void> checkAndEmit();
    QCoro::Task<std::optional<LocalAddress>> getLocalIpAndInterface();
    QCoro::Task<std::optional<QString>> getActiveInternetIp(const QList<NetworkInterfaceEntry>& interfaces);
    QCoro::Task<std::optional<QString>> getActiveIpMacOS();
    std::optional<QString> getActiveIpLinux(const QList<NetworkInterfaceEntry>& interfaces);
    QCoro::Task<InterfaceTypes> getInterfaceTypes();
    QCoro::Task<Result<InterfaceTypes>> getMacOSInterfaceTypes();
    Result<InterfaceTypes> getLinuxInterfaceTypes() const;
    QCoro::Task<bool> isEthernetInterface(QString interfaceName);
    QCoro::Task<bool> isWifiInterface(QString interfaceName);
    QCoro::Task<std::optional<QString>> getMacMacOS(QString interfaceName);
    std::optional<QString> getMacLinux(const QString& interfaceName) const;
    void logChanges(const std::optional<NetworkInfo>& previous, const NetworkInfo& current);

    static bool isVpnInterface(const QString& interfaceName);
    static bool isVirtualInterface(const QString& interfaceName);
    static bool isLinkLocalIp(const QString& address);
    static bool isVirtualIp(const QString& address);

    LoggerService& _logger;
    VpnService& _vpnService;
    const NetworkInterfaceLister& _interfaceLister;
    ProcessRunner& _processRunner;
    const SystemFileReader _systemFiles;
    const Form _form;

    QTimer _monitorTimer;
    std::optional<NetworkInfo> _lastInfo;
    // macOS only: the hardware ports, read once.
    std::optional<InterfaceTypes> _interfaceTypes;
    bool _disposed = false;
};
