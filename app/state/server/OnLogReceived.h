/*
 * Carries one log entry to ServerBloc, which appends it and drops the oldest entry once the limit
 * is passed.
 */
#pragma once

#include "app/models/LogEntry.h"
#include "app/state/server/ServerEvent.h"

class OnLogReceived : public ServerEvent {
public:
    explicit OnLogReceived(LogEntry entry)
        : _entry(std::move(entry)) {}

    const LogEntry& entry() const { return _entry; }

    bool operator==(const OnLogReceived& other) const { return _entry == other._entry; }

private:
    LogEntry _entry;
};
