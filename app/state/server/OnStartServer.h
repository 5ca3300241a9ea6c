#pragma once

#include "app/state/server/ServerEvent.h"

// Start the server on the state's port.
class OnStartServer : public ServerEvent {
public:
    bool operator==(const OnStartServer&) const { return true; }
};
