/*
 * Manages one autostart file: path() fixes where it is, and isEnabled(), write() and remove() go
 * to the disk there each time, with nothing cached. write() puts in the program chosen by
 * program(), quoted by execArgument(), and isEnabled() judges the file through switchedOff().
 * Errors come from errno, which write() and remove() clear before the steps that failed() may
 * report.
 */
#include "platform/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <cerrno>

namespace {

const QString desktopEntryGroup = QStringLiteral("[Desktop Entry]");

// The error of the file operation on `subject` that just failed, as the system reported it.
Failure failed(const QString& subject) {
    // Taken first, before another call can change it. The callers clear errno beforehand, so 0
    // here means the system gave no reason, and a general I/O error stands in.
    const int error = errno;
    return systemFailure(error != 0 ? std::error_code(error, std::generic_category())
                                    : std::make_error_code(std::errc::io_error),
                         subject);
}

// The keys of the [Desktop Entry] group that switch an entry off.
bool switchedOff(QFile& file) {
    QTextStream in(&file);
    bool inEntryGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Keys count only until the next group header, so Hidden=true under another group has
            // no effect.
            inEntryGroup = line == desktopEntryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntryGroup || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Both sides are trimmed and then compared exactly: "Hidden = true" switches the entry
        // off, "#Hidden=true" does not.
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return true;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return true;
    }
    return false;
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString configHome, QString executablePath, QString id, QString command)
    : _configHome(std::move(configHome))
    , _executablePath(std::move(executablePath))
    , _id(std::move(id))
    , _command(std::move(command)) {}

QString XdgAutostartEntry::defaultConfigHome() {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or empty variable is not an absolute path either, so it falls through to the
    // default.
    if (QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString XdgAutostartEntry::execArgument(const QString& argument) {
    // First the quoting rule of the Exec key, then the escapes of every string value, which a
    // reader undoes first; "%" would start a field code.
    QString quoted;
    // A dollar sign becomes \$ here and \\$ after the second pass; one backslash becomes two here
    // and four after it. With the passes swapped, the backslashes added here would stay unescaped.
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

QString XdgAutostartEntry::path() const {
    return _configHome + QStringLiteral("/autostart/") + _id + QStringLiteral(".desktop");
}

QString XdgAutostartEntry::program() const {
    const QString target = QFileInfo(_executablePath).canonicalFilePath();
    // canonicalFilePath() follows links and is empty for a missing file, so the check on target
    // keeps two missing files from passing as the same one.
    if (!_command.isEmpty() && !target.isEmpty() && QFileInfo(_command).canonicalFilePath() == target)
        return _command;
    return _executablePath;
}

bool XdgAutostartEntry::isEnabled() const {
    QFile file(path());
    // An entry nobody can read starts nothing either.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) && !switchedOff(file);
}

Result<void> XdgAutostartEntry::write() const {
    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder))
        return failed(folder);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure on the
    // way leaves the old entry whole.
    QSaveFile out(file);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return failed(file);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Halvane Desktop\n"
                                         "Comment=Shut down, restart or sleep this computer from your phone\n"
                                         "Exec=%1 --minimized\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execArgument(program()));
    errno = 0;
    // The result needs no check here, since a failed write makes commit() return false.
    out.write(entry.toUtf8());
    if (!out.commit())
        return failed(file);
    return {};
}

Result<void> XdgAutostartEntry::remove() const {
    QFile file(path());
    errno = 0;
    if (file.exists() && !file.remove())
        return failed(file.fileName());
    return {};
}
