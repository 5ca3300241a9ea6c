#pragma once

#include "app/models/LogEntry.h"
#include "app/models/ServerStatus.h"
#include "app/models/VpnInfo.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

// What the screens show about the command server: its status and port, the address facts the
// user types into the phone app, the VPN hint and the recent server log lines. Immutable; a
// changed copy comes from `copyWith`.
class ServerState {
public:
    static constexpr int kMaxLogEntries = 100;

    // The fields `copyWith` replaces; a field left empty keeps its value. A clear flag makes
    // the address absent whatever value is given. Written with designated initializers:
    // state.copyWith({.status = ServerStatus::running}).
    struct Changes {
        std::optional<ServerStatus> status = std::nullopt;
        std::optional<QList<LogEntry>> logs = std::nullopt;
        std::optional<QString> ipAddress = std::nullopt;
        std::optional<QString> macAddress = std::nullopt;
        std::optional<VpnInfo> vpnInfo = std::nullopt;
        std::optional<int> port = std::nullopt;
        std::optional<bool> portInUse = std::nullopt;
        std::optional<QString> localName = std::nullopt;
        bool clearIpAddress = false;
        bool clearMacAddress = false;
        bool clearLocalName = false;
    };

    ServerState(ServerStatus status, int port)
        : _status(status)
        , _port(port) {}

    ServerState copyWith(Changes changes) const;

    ServerStatus status() const { return _status; }
    // Oldest first, at most `kMaxLogEntries`.
    const QList<LogEntry>& logs() const { return _logs; }
    const std::optional<QString>& ipAddress() const { return _ipAddress; }
    const std::optional<QString>& macAddress() const { return _macAddress; }
    const VpnInfo& vpnInfo() const { return _vpnInfo; }
    int port() const { return _port; }
    // The error status came from another program holding the port.
    bool portInUse() const { return _portInUse; }
    // The computer's ".local" name while it resolves here: an address that survives a new IP.
    const std::optional<QString>& localName() const { return _localName; }

    bool operator==(const ServerState&) const = default;

private:
    ServerStatus _status;
    QList<LogEntry> _logs;
    std::optional<QString> _ipAddress;
    std::optional<QString> _macAddress;
    VpnInfo _vpnInfo;
    int _port;
    bool _portInUse = false;
    std::optional<QString> _localName;
};

Q_DECLARE_METATYPE(ServerState)
