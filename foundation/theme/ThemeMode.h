#pragma once

// The user's choice of look; stored as "system", "light" or "dark".
enum class ThemeMode { system, light, dark };
