#pragma once

#include "host/LoginItem.h"
#include "platform/XdgAutostartEntry.h"

namespace host {

// The login item of a freedesktop session: the autostart entry that starts the host hidden.
class XdgAutostartLoginItem : public LoginItem {
public:
    XdgAutostartLoginItem(QString configHome, QString executablePath,
                          QString id = QString::fromLatin1(XdgAutostartEntry::defaultId))
        : _entry(std::move(configHome), std::move(executablePath), std::move(id)) {}

    QString entryPath() const { return _entry.path(); }

    bool isEnabled() const override { return _entry.isEnabled(); }
    Result<void> registerItem() override { return _entry.write(); }
    Result<void> unregisterItem() override { return _entry.remove(); }

private:
    XdgAutostartEntry _entry;
};

} // namespace host
