#pragma once

#include <QMetaType>
#include <QString>

enum class ThemeMode { system, light, dark };

// "system", "light" or "dark": the form the preference stores.
QString themeModeName(ThemeMode mode);

Q_DECLARE_METATYPE(ThemeMode)
