/*
 * Asks ServerBloc to stop the server; having no payload, all instances are equal.
 */
#pragma once

#include "app/state/server/ServerEvent.h"

class OnStopServer : public ServerEvent {
public:
    bool operator==(const OnStopServer&) const { return true; }
};
