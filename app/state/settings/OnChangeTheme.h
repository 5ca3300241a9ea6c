/*
 * Carries the chosen theme mode to SettingsBloc, which publishes it first and then has
 * ThemeService store it; equality compares the mode.
 */
#pragma once

#include "app/state/settings/SettingsEvent.h"
#include "app/state/settings/ThemeMode.h"

class OnChangeTheme : public SettingsEvent {
public:
    explicit OnChangeTheme(ThemeMode themeMode)
        : _themeMode(themeMode) {}

    ThemeMode themeMode() const { return _themeMode; }

    bool operator==(const OnChangeTheme& other) const { return _themeMode == other._themeMode; }

private:
    ThemeMode _themeMode;
};
