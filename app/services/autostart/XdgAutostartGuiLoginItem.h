#pragma once

#include "app/services/autostart/GuiLoginItem.h"
#include "platform/XdgAutostartEntry.h"

// The Linux form: the autostart entry that starts the application with "--minimized" when the
// user logs in; the host writes the same file for the login item of the embedded mode.
class XdgAutostartGuiLoginItem : public GuiLoginItem {
public:
    XdgAutostartGuiLoginItem(QString configHome, QString executablePath);

    QString entryPath() const { return _entry.path(); }

    QCoro::Task<bool> exists() override;
    // Fails with the system's error when the entry cannot be written.
    QCoro::Task<Result<bool>> add() override;
    QCoro::Task<Result<void>> remove() override;

private:
    XdgAutostartEntry _entry;
    bool _hasExecutable;
};
