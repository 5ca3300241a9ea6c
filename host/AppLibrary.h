#pragma once

#include "platform/HostEngine.h"

#include <QLibrary>
#include <QString>

namespace host {

// The application library, loaded at run time and never unloaded: its code stays in use until
// the process ends.
class AppLibrary {
public:
    explicit AppLibrary(const QString& path);

    // "{directory of the executable}/../Frameworks/{fileName}", the bundle's place for it.
    static QString bundledPath(const QString& fileName);

    // Loads the library and finds its entry; false with errorString() when either fails.
    bool load();
    QString errorString() const { return _errorString; }
    // Valid after a successful load().
    HalvaneAppMain entry() const { return _entry; }

private:
    QLibrary _library;
    HalvaneAppMain _entry = nullptr;
    QString _errorString;
};

} // namespace host
