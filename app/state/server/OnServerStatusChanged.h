/*
 * Carries a status reported by TcpServerService to ServerBloc, which looks up whether the port is
 * taken only for an error.
 */
#pragma once

#include "app/models/ServerStatus.h"
#include "app/state/server/ServerEvent.h"

class OnServerStatusChanged : public ServerEvent {
public:
    explicit OnServerStatusChanged(ServerStatus status)
        : _status(status) {}

    ServerStatus status() const { return _status; }

    bool operator==(const OnServerStatusChanged& other) const { return _status == other._status; }

private:
    ServerStatus _status;
};
