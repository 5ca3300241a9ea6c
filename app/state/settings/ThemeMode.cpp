/*
 * Turns a mode into its stored word; a value outside the three cases comes out as "light".
 */
#include "app/state/settings/ThemeMode.h"

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    }
    return QStringLiteral("light");
}
