#pragma once

#include "app/services/GuiLoginItem.h"

// The Linux form: the autostart entry "{config home}/autostart/halvane-desktop.desktop", which
// starts the application with "--minimized" when the user logs in. The host writes the same
// file for the login item of the embedded mode.
class XdgAutostartGuiLoginItem : public GuiLoginItem {
public:
    XdgAutostartGuiLoginItem(QString configHome, QString executablePath);

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static QString defaultConfigHome();
    // `argument` as one argument of an Exec line: double-quoted, with the Desktop Entry escapes.
    static QString execArgument(const QString& argument);

    QString entryPath() const;

    QCoro::Task<bool> exists() override;
    // Throws std::runtime_error when the entry cannot be written.
    QCoro::Task<bool> add() override;
    QCoro::Task<bool> remove() override;

private:
    QString _configHome;
    QString _executablePath;
};
