/*
 * Keeps the login entry as a small desktop file below the config folder passed to the constructor.
 * Checking, writing and deleting all derive the path from entryPath(), so they act on the same
 * file and hold no state besides the two constructor strings. Writing passes the executable path
 * through the quoting step before it enters the Exec line.
 */
#include "app/services/XdgAutostartGuiLoginItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

XdgAutostartGuiLoginItem::XdgAutostartGuiLoginItem(QString configHome, QString executablePath)
    : _configHome(std::move(configHome))
    , _executablePath(std::move(executablePath)) {}

QString XdgAutostartGuiLoginItem::defaultConfigHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not absolute, so it takes the fallback
    // like a relative path does.
    if (QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString XdgAutostartGuiLoginItem::execArgument(const QString& argument) {
    // The Exec key's own quoting first, then the escapes of every string value, which a reader
    // undoes first; a lone "%" would start a field code.
    QString quoted;
    // The two passes must keep this order. For /opt/a$b the first gives /opt/a\$b and the second
    // /opt/a\\$b; a single backslash ends up as four.
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString escaped;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        case u'%':
            escaped += QStringLiteral("%%");
            break;
        default:
            escaped += c;
        }
    }
    return u'"' + escaped + u'"';
}

QString XdgAutostartGuiLoginItem::entryPath() const {
    return _configHome + QStringLiteral("/autostart/halvane-desktop.desktop");
}

QCoro::Task<bool> XdgAutostartGuiLoginItem::exists() {
    co_return QFileInfo::exists(entryPath());
}

QCoro::Task<bool> XdgAutostartGuiLoginItem::add() {
    // With no program to start, nothing is written and an existing entry stays as it is.
    if (_executablePath.isEmpty())
        co_return false;
    const QString path = entryPath();
    // QSaveFile does not create missing folders; mkpath also succeeds when the folder is already
    // there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error(QStringLiteral("cannot create the folder of %1").arg(path).toStdString());
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Halvane Desktop\n"
                                         "Comment=Shut down, restart or sleep this computer from your phone\n"
                                         "Exec=%1 --minimized\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execArgument(_executablePath));
    QSaveFile file(path);
    const QByteArray bytes = entry.toUtf8();
    // The size is compared in UTF-8 bytes, since a path may hold characters longer than one byte.
    // Until commit() succeeds, a previous entry stays untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
    co_return true;
}

QCoro::Task<bool> XdgAutostartGuiLoginItem::remove() {
    QFile file(entryPath());
    // An entry that is already gone counts as removed, so a repeated call succeeds.
    co_return !file.exists() || file.remove();
}
