#include "app/services/autostart/XdgAutostartGuiLoginItem.h"

XdgAutostartGuiLoginItem::XdgAutostartGuiLoginItem(QString configHome, QString executablePath)
    : _entry(std::move(configHome), executablePath)
    , _hasExecutable(!executablePath.isEmpty()) {}

QCoro::Task<bool> XdgAutostartGuiLoginItem::exists() {
    // An entry the user switched off is no login item, as the host reads it too.
    co_return _entry.isEnabled();
}

QCoro::Task<Result<bool>> XdgAutostartGuiLoginItem::add() {
    if (!_hasExecutable)
        co_return false;
    if (const Result<void> written = _entry.write(); !written)
        co_return written.failure();
    co_return true;
}

QCoro::Task<Result<void>> XdgAutostartGuiLoginItem::remove() {
    co_return _entry.remove();
}
