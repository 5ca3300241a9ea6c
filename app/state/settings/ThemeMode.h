#pragma once

#include "foundation/theme/ThemeMode.h"

#include <QMetaType>
#include <QString>

// "system", "light" or "dark": the form the preference stores.
QString themeModeName(ThemeMode mode);

Q_DECLARE_METATYPE(ThemeMode)
