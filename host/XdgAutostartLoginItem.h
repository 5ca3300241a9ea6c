#pragma once

#include "host/LoginItem.h"

#include <QString>

namespace host {

// The login item of a freedesktop session: the autostart entry
// "{config home}/autostart/{id}.desktop", which starts the host hidden.
class XdgAutostartLoginItem : public LoginItem {
public:
    static constexpr const char* defaultId = "halvane-desktop";

    XdgAutostartLoginItem(QString configHome, QString executablePath,
                          QString id = QString::fromLatin1(defaultId));

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static QString defaultConfigHome();
    // One argument of an Exec line, quoted and escaped as the Desktop Entry format wants it.
    static QString execArgument(const QString& argument);

    QString entryPath() const;

    // The entry exists and neither "Hidden=true" nor "X-GNOME-Autostart-enabled=false" turns it off.
    bool isEnabled() const override;
    void registerItem() override;
    // Removes the entry; no entry is fine.
    void unregisterItem() override;

private:
    QString _configHome;
    QString _executablePath;
    QString _id;
};

} // namespace host
