/*
 * Translates between the application and the status item: state and labels go out as a menu, and
 * clicks come back as TrayAction values. Clicks pass through publish, which defers them to the
 * event loop, so receivers never run inside the status item's own signal. init must run before
 * clicks are heard, and dispose ends the exchange by cutting the connections and setting the flag
 * that publish and the notification methods test.
 */
#include "app/services/tray/TrayService.h"

#include "foundation/services/LoggerService.h"
#include "platform/StatusItem.h"

namespace {

const QString kTag = QStringLiteral("TrayService");

} // namespace

TrayService::TrayService(LoggerService& logger, StatusItem& statusItem, QString iconFile, QObject* parent)
    : QObject(parent)
    , _logger(logger)
    , _statusItem(statusItem)
    , _iconFile(std::move(iconFile)) {}

QCoro::Task<void> TrayService::init() {
    _logger.log(QStringLiteral("🔍 Using tray icon: %1").arg(kIconAsset), kTag, LogLevel::info);
    _statusItem.setIcon(_iconFile);
    _statusItem.setToolTip(QStringLiteral("Halvane Desktop"));
    buildMenu();
    // The connections are kept so that dispose can cut exactly these.
    _connections << connect(&_statusItem, &StatusItem::leftMouseDown, this,
                            [this] { publish(TrayAction::openWindow); });
    _connections << connect(&_statusItem, &StatusItem::rightMouseDown, this,
                            [this] { _statusItem.popUpMenu(); });
    _connections << connect(&_statusItem, &StatusItem::menuItemClicked, this,
                            &TrayService::onMenuItemClicked);
    _connections << connect(&_statusItem, &StatusItem::messageClicked, this,
                            [this] { publish(TrayAction::openWindow); });
    _logger.log(QStringLiteral("✅ TrayService initialized"), kTag, LogLevel::success);
    co_return;
}

void TrayService::setServerRunning(bool running) {
    // Skips a needless rebuild, which would give the items new ids and replace a menu the user may
    // have open.
    if (running == _serverRunning)
        return;
    _serverRunning = running;
    buildMenu();
}

void TrayService::updateLabels(const QString& open, const QString& start, const QString& stop,
                               const QString& exit) {
    _openLabel = open;
    _startLabel = start;
    _stopLabel = stop;
    _exitLabel = exit;
    buildMenu();
}

void TrayService::notify(const QString& title, const QString& body) {
    if (!_disposed)
        _statusItem.showMessage(title, body);
}

void TrayService::clearNotification() {
    if (!_disposed)
        _statusItem.clearMessage();
}

QCoro::Task<void> TrayService::dispose() {
    // Listening stops before the item is cleared and removed, so signals raised by those two calls
    // no longer reach this object.
    for (const QMetaObject::Connection& connection : std::as_const(_connections))
        disconnect(connection);
    _connections.clear();
    _statusItem.clearMessage();
    _statusItem.remove();
    _disposed = true;
    co_return;
}

void TrayService::buildMenu() {
    // Forgetting the old ids makes a late click on a replaced menu harmless. The first menu uses 1
    // to 3 and the next 4 to 6, so a click that still carries 2 finds no key. Separators take no
    // id.
    _keysById.clear();
    const auto item = [this](const QString& key, const QString& label) {
        const int id = _nextId++;
        _keysById.insert(id, key);
        return StatusMenuItem::item(id, label);
    };
    QList<StatusMenuItem> items;
    items << item(QStringLiteral("open"), _openLabel);
    items << StatusMenuItem::separator();
    // Only the action that fits the current state is offered, in the same position either way.
    items << (_serverRunning ? item(QStringLiteral("stop"), _stopLabel)
                             : item(QStringLiteral("start"), _startLabel));
    items << StatusMenuItem::separator();
    items << item(QStringLiteral("exit"), _exitLabel);
    _statusItem.setMenu(items);
}

void TrayService::onMenuItemClicked(int id) {
    // An unknown id yields an empty key, which matches no branch.
    const QString key = _keysById.value(id);
    if (key == QLatin1String("open"))
        publish(TrayAction::openWindow);
    else if (key == QLatin1String("start"))
        publish(TrayAction::startServer);
    else if (key == QLatin1String("stop"))
        publish(TrayAction::stopServer);
    else if (key == QLatin1String("exit"))
        publish(TrayAction::exit);
}

void TrayService::publish(TrayAction action) {
    // Naming this object as the context lets Qt drop the queued call if the object is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this, action] {
            // Tested on delivery, not when queued: an action published just before dispose is
            // dropped as well.
            if (!_disposed)
                Q_EMIT actionStream(action);
        },
        Qt::QueuedConnection);
}
