/*
 * Asks SettingsBloc to show and store another port; the number is carried as given, without a
 * range check.
 */
#pragma once

#include "app/state/settings/SettingsEvent.h"

class OnChangePort : public SettingsEvent {
public:
    explicit OnChangePort(int port)
        : _port(port) {}

    int port() const { return _port; }

    bool operator==(const OnChangePort& other) const { return _port == other._port; }

private:
    int _port;
};
