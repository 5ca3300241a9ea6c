#pragma once

// What the screens, the tray and the machine itself ask of ServerBloc. Each event is an
// immutable value of its own type; this base only groups them (it cannot be copied into).
class ServerEvent {
public:
    virtual ~ServerEvent() = default;

protected:
    ServerEvent() = default;
    ServerEvent(const ServerEvent&) = default;
    ServerEvent& operator=(const ServerEvent&) = default;
};
