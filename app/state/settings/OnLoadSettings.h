#pragma once

#include "app/state/settings/SettingsEvent.h"

// Read the stored settings; sent once, right after the machine is made.
class OnLoadSettings : public SettingsEvent {
public:
    bool operator==(const OnLoadSettings&) const { return true; }
};
