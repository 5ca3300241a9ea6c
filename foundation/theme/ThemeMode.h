#pragma once

#include <QMetaType>

// The user's choice of look; stored as "system", "light" or "dark".
enum class ThemeMode { system, light, dark };

Q_DECLARE_METATYPE(ThemeMode)
