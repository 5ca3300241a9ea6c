/*
 * Loads the application library and looks up its entry symbol, keeping an error text for whichever
 * step fails.
 */
#include "host/AppLibrary.h"

#include <QCoreApplication>
#include <QDir>

namespace host {

AppLibrary::AppLibrary(const QString& path)
    : _library(path) {}

QString AppLibrary::bundledPath(const QString& fileName) {
    // cleanPath folds the "..": an executable in /a/bin gives /a/Frameworks/{fileName}.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Frameworks/") +
                           fileName);
}

bool AppLibrary::load() {
    if (!_library.load()) {
        _errorString = _library.errorString();
        return false;
    }
    _entry = reinterpret_cast<HalvaneAppMain>(_library.resolve(halvaneAppMainSymbol));
    // The library stays loaded here although load() reports failure.
    if (!_entry) {
        _errorString = QStringLiteral("%1 has no entry %2")
                           .arg(_library.fileName(), QLatin1String(halvaneAppMainSymbol));
        return false;
    }
    return true;
}

} // namespace host
