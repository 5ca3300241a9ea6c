#pragma once

#include "platform/Result.h"

#include <QString>

// The freedesktop autostart entry "{config home}/autostart/{id}.desktop" that starts the
// desktop application hidden ("--minimized") when the user logs in. The host's login item and
// the application's GUI auto-start are the same file.
class XdgAutostartEntry {
public:
    static constexpr const char* defaultId = "halvane-desktop";
    // The command the Debian package puts on the PATH, a link to the bundle's executable.
    static constexpr const char* installedCommand = "/usr/bin/halvane-desktop";

    // `command` is what the entry starts when it leads to `executablePath`: the installed
    // command rather than the bundle's path inside /opt, which a new version may move.
    XdgAutostartEntry(QString configHome, QString executablePath, QString id = QString::fromLatin1(defaultId),
                      QString command = QString::fromLatin1(installedCommand));

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static QString defaultConfigHome();
    // One argument of an Exec line, quoted and escaped as the Desktop Entry format wants it.
    static QString execArgument(const QString& argument);

    QString path() const;
    // What the entry starts: the command when it leads to the executable, else the executable.
    QString program() const;
    // The entry exists and neither "Hidden=true" nor "X-GNOME-Autostart-enabled=false" turns it
    // off: the one rule for the host's login item and the application's GUI auto-start.
    bool isEnabled() const;
    // Writes the entry whole, replacing one the user switched off. Fails with the system's error
    // on the folder or file that could not be made.
    Result<void> write() const;
    // Removes the entry; no entry is fine. Fails with the system's error.
    Result<void> remove() const;

private:
    QString _configHome;
    QString _executablePath;
    QString _id;
    QString _command;
};
