#pragma once

#include "foundation/theme/ThemeMode.h"

#include <QString>

// The enumeration is the foundation's, so the theme and the settings speak of one type.

// "system", "light" or "dark": the form the preference stores.
QString themeModeName(ThemeMode mode);
