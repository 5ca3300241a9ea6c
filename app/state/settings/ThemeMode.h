#pragma once

#include "foundation/theme/ThemeMode.h"

#include <QString>

// "system", "light" or "dark": the form the preference stores.
QString themeModeName(ThemeMode mode);
