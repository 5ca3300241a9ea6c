#pragma once

#include "app/state/settings/ThemeMode.h"
#include "contract/DaemonFiles.h"

#include <QMetaType>
#include <optional>

// The appearance and port settings the screens show. Immutable; a changed copy comes from
// `copyWith`. Loading until the stored settings are read.
class SettingsState {
public:
    // The fields `copyWith` replaces; a field left empty keeps its value.
    struct Changes {
        std::optional<ThemeMode> themeMode = std::nullopt;
        std::optional<int> port = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
    };

    SettingsState() = default;

    SettingsState copyWith(Changes changes) const {
        SettingsState next = *this;
        next._themeMode = changes.themeMode.value_or(_themeMode);
        next._port = changes.port.value_or(_port);
        next._isLoading = changes.isLoading.value_or(_isLoading);
        return next;
    }

    ThemeMode themeMode() const { return _themeMode; }
    int port() const { return _port; }
    bool isLoading() const { return _isLoading; }

    bool operator==(const SettingsState&) const = default;

private:
    ThemeMode _themeMode = ThemeMode::system;
    int _port = contract::kDefaultPort;
    bool _isLoading = true;
};

Q_DECLARE_METATYPE(SettingsState)
