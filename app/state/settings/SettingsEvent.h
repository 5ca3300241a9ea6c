#pragma once

// What the screens ask of SettingsBloc. Each event is an immutable value of its own type, equal
// to another of its type when the payloads are equal; this base only groups them.
class SettingsEvent {
public:
    virtual ~SettingsEvent() = default;

protected:
    SettingsEvent() = default;
    SettingsEvent(const SettingsEvent&) = default;
    SettingsEvent& operator=(const SettingsEvent&) = default;
};
