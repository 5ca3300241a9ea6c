#pragma once

#include "app/state/server/ServerEvent.h"

// Store a new port and, when the server runs, restart it there.
class OnSetPort : public ServerEvent {
public:
    explicit OnSetPort(int port)
        : _port(port) {}

    int port() const { return _port; }

    bool operator==(const OnSetPort& other) const { return _port == other._port; }

private:
    int _port;
};
