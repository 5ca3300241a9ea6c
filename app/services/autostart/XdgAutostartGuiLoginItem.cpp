#include "app/services/autostart/XdgAutostartGuiLoginItem.h"

XdgAutostartGuiLoginItem::XdgAutostartGuiLoginItem(QString configHome, QString executablePath)
    : _entry(std::move(configHome), executablePath)
    , _hasExecutable(!executablePath.isEmpty()) {}

QCoro::Task<bool> XdgAutostartGuiLoginItem::exists() {
    // An entry the user switched off is no login item, as the host reads it too.
    co_return _entry.isEnabled();
}

QCoro::Task<bool> XdgAutostartGuiLoginItem::add() {
    if (!_hasExecutable)
        co_return false;
    _entry.write();
    co_return true;
}

QCoro::Task<bool> XdgAutostartGuiLoginItem::remove() {
    try {
        _entry.remove();
    } catch (const std::system_error&) {
        co_return false;
    }
    co_return true;
}
