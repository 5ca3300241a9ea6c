#pragma once

#include "app/state/server/ServerEvent.h"

#include <QString>
#include <optional>

// The computer's ".local" name resolves now, or (absent) no longer does.
class OnLocalNameChanged : public ServerEvent {
public:
    explicit OnLocalNameChanged(std::optional<QString> name)
        : _name(std::move(name)) {}

    const std::optional<QString>& name() const { return _name; }

    bool operator==(const OnLocalNameChanged& other) const { return _name == other._name; }

private:
    std::optional<QString> _name;
};
