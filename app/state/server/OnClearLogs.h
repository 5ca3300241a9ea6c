/*
 * Has ServerBloc empty both the service's log and the state's list.
 */
#pragma once

#include "app/state/server/ServerEvent.h"

class OnClearLogs : public ServerEvent {
public:
    bool operator==(const OnClearLogs&) const { return true; }
};
