#pragma once

#include "platform/AnnouncedService.h"
#include "platform/HostAddressWatch.h"
#include "platform/ServiceAnnouncement.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class AppModeService;
class LoggerService;
class NetworkInterfaceLister;
class ServiceAnnouncer;
class TcpServerService;
class WebRemoteService;

// Makes the computer findable on the local network through the system's DNS-SD service, so a
// phone finds it by name and an address that survives a new IP:
// - "_halvane._tcp" on the phones' port, with TXT version and mode, while the in-app server
//   runs (in the standalone mode the daemon announces itself); withdrawn when the server stops,
//   announced again on the new port after a port change;
// - "_http._tcp" on the web remote's port while the web remote serves;
// - the computer's ".local" name, while the DNS-SD service resolves it to an address of this
//   computer.
// Where no DNS-SD service runs it logs that once and changes nothing else; it tries again at the
// next start of the server and every retry interval while something is to be announced.
class DiscoveryService : public QObject {
    Q_OBJECT
public:
    struct Options {
        // "Halvane on {computerName}".
        QString computerName;
        // The host name whose ".local" form is looked up.
        QString hostName;
        // The TXT record's version.
        QString version;
        std::chrono::milliseconds retryInterval{30000};

        // This computer's names and the bundle's version.
        static Options forThisComputer();
    };

    DiscoveryService(LoggerService& logger, ServiceAnnouncer& announcer, TcpServerService& server,
                     AppModeService& appMode, NetworkInterfaceLister& interfaces, Options options,
                     QObject* parent = nullptr);
    ~DiscoveryService() override;

    QCoro::Task<void> init();
    // Withdraws everything; nothing is announced afterwards.
    void dispose();

    // The web remote's port while it serves; 0 while it does not.
    void setWebRemotePort(int port);
    // Keeps the web remote's port set from now on: its listening port while it serves.
    void followWebRemote(WebRemoteService& webRemote);

    // "{hostName}.local" while it resolves to an address of this computer.
    std::optional<QString> localName() const { return _localName; }
    // The name the DNS-SD service announces the phones' port under, once it does.
    std::optional<QString> commandServiceName() const;
    std::optional<QString> webServiceName() const;

Q_SIGNALS:
    // The ".local" name resolves now, or (empty) no longer does.
    void localNameChanged(const QString& name);

private:
    // One service to keep announced.
    struct Slot {
        std::optional<AnnouncedService> wanted;
        // What the announcement under way was made for.
        std::optional<AnnouncedService> current;
        std::unique_ptr<ServiceAnnouncement> live;
        std::optional<QString> announcedName;
    };

    void sync();
    void apply(Slot& slot);
    void withdraw(Slot& slot);
    void onFailed(Slot& slot, const QString& reason, bool noService);
    void watchHostName();
    void onHostAddresses(const QList<QHostAddress>& addresses);
    void logFailure(const QString& line);
    void retryLater();
    std::optional<AnnouncedService> wantedCommandService() const;
    std::optional<AnnouncedService> wantedWebService() const;

    LoggerService& _logger;
    ServiceAnnouncer& _announcer;
    TcpServerService& _server;
    AppModeService& _appMode;
    NetworkInterfaceLister& _interfaces;
    Options _options;
    Slot _command;
    Slot _web;
    int _webRemotePort = 0;
    std::unique_ptr<HostAddressWatch> _hostWatch;
    QList<QHostAddress> _hostAddresses;
    std::optional<QString> _localName;
    // A failure is logged once, until something is announced again.
    bool _failureLogged = false;
    bool _disposed = false;
    QTimer _retry;
};
