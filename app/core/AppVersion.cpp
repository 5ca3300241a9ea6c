/*
 * Returns the version compiled in by the build, or the application object's version when the build
 * defines none.
 */
#include "app/core/AppVersion.h"

#include <QCoreApplication>

QString bundleVersion() {
#ifdef HALVANE_APP_VERSION
    return QStringLiteral(HALVANE_APP_VERSION);
#else
    return QCoreApplication::applicationVersion();
#endif
}
