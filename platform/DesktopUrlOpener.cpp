/*
 * Decides whether an address has a handler and passes it to Qt only if so. canOpen() asks in turn
 * for a scheme the application serves itself, a local file, and a handler known to the system. The
 * application's schemes sit in one process-wide set behind a mutex, shared by all instances, and
 * are stored and looked up in lower case.
 */
#include "platform/DesktopUrlOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace {

QMutex handledSchemesLock;

// Callers must hold handledSchemesLock while they use the returned reference.
QSet<QString>& handledSchemes() {
    static QSet<QString> schemes;
    return schemes;
}

bool isHandledByApplication(const QString& scheme) {
    QMutexLocker lock(&handledSchemesLock);
    return handledSchemes().contains(scheme);
}

// An unset and an empty variable both give the fallback. Empty entries are dropped: "/a::/b" gives
// "/a" and "/b".
QStringList envDirs(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// A line "x-scheme-handler/<scheme>=<desktop files>" with at least one desktop file.
bool listsHandler(const QString& filePath, const QString& scheme) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray key = "x-scheme-handler/" + scheme.toLatin1() + '=';
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // "x-scheme-handler/mailto=" with nothing after the sign names no application, so the
        // search goes on.
        if (line.startsWith(key) && !line.mid(key.size()).trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace

DesktopUrlOpener::DesktopUrlOpener(QStringList applicationDirs)
    : _applicationDirs(applicationDirs.isEmpty() ? xdgApplicationDirs() : std::move(applicationDirs)) {}

bool DesktopUrlOpener::canOpen(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return false;
    // Asked before the file test, so a handler the application installs for "file" also covers
    // paths that do not exist.
    if (isHandledByApplication(scheme))
        return true;
    // For a local file the answer rests on its existence alone; the registered handlers are not
    // searched.
    if (url.isLocalFile())
        return QFileInfo::exists(url.toLocalFile());
    return systemHandlerExists(scheme);
}

bool DesktopUrlOpener::open(const QUrl& url) {
    if (!canOpen(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void DesktopUrlOpener::setUrlHandler(const QString& scheme, QObject* receiver, const char* method) {
    if (!receiver) {
        unsetUrlHandler(scheme);
        return;
    }
    // Qt is called before the lock is taken, so the mutex covers only the set.
    QDesktopServices::setUrlHandler(scheme, receiver, method);
    QMutexLocker lock(&handledSchemesLock);
    handledSchemes().insert(scheme.toLower());
}

void DesktopUrlOpener::unsetUrlHandler(const QString& scheme) {
    QDesktopServices::unsetUrlHandler(scheme);
    QMutexLocker lock(&handledSchemesLock);
    handledSchemes().remove(scheme.toLower());
}

QStringList DesktopUrlOpener::xdgApplicationDirs() {
    QStringList dirs;
    dirs << envDirs("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    dirs << envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // Data folders keep these lists in a subfolder, configuration folders directly: "/usr/share"
    // becomes "/usr/share/applications", while "/etc/xdg" stays as it is.
    for (const QString& data : envDirs("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share")) +
                                   envDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs << data + QStringLiteral("/applications");
    return dirs;
}

bool DesktopUrlOpener::systemHandlerExists(const QString& scheme) const {
#ifdef Q_OS_MACOS
    // A fixed list answers here; _applicationDirs is read only in the other branch.
    static const QSet<QString> systemSchemes{QStringLiteral("http"), QStringLiteral("https"),
                                             QStringLiteral("mailto")};
    return systemSchemes.contains(scheme);
#else
    // One match in either file of any folder is enough, so the order of the folders does not
    // change the answer. Folders without these files are passed over, since a file that cannot be
    // opened lists nothing.
    for (const QString& dir : _applicationDirs) {
        if (listsHandler(dir + QStringLiteral("/mimeapps.list"), scheme) ||
            listsHandler(dir + QStringLiteral("/mimeinfo.cache"), scheme))
            return true;
    }
    return false;
#endif
}
