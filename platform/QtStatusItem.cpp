#include "platform/QtStatusItem.h"

#include "platform/FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

QtStatusItem::QtStatusItem(QObject* parent)
    : StatusItem(parent)
    , _menu(std::make_unique<QMenu>()) {
    // Trays of the platform open the context menu on a right click by themselves; popUpMenu
    // covers the others.
    _icon.setContextMenu(_menu.get());
    connect(&_icon, &QSystemTrayIcon::activated, this, &QtStatusItem::onActivated);
    connect(&_icon, &QSystemTrayIcon::messageClicked, this, &StatusItem::messageClicked);
}

QtStatusItem::~QtStatusItem() {
    _icon.hide();
}

bool QtStatusItem::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtStatusItem::setIcon(const QString& path) {
    // Read by the format its name gives: an icon made from a file name first looks through Qt's
    // icon engine plugins, and a reader left to guess loads every image format plugin to ask
    // it, both costing a start more than the picture itself.
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(reader.format().isEmpty());
    _icon.setIcon(QIcon(QPixmap::fromImage(reader.read())));
    // Also while no tray is there: Qt docks the icon once one appears, and at login the panel
    // with the tray often starts after the application.
    _icon.show();
}

void QtStatusItem::setToolTip(const QString& toolTip) {
    _icon.setToolTip(toolTip);
}

void QtStatusItem::setMenu(const QList<StatusMenuItem>& items) {
    _menu->clear();
    for (const StatusMenuItem& item : items) {
        if (item.kind == StatusMenuItem::Kind::separator) {
            _menu->addSeparator()->setEnabled(false);
            continue;
        }
        QAction* action = _menu->addAction(item.label);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [this, id = item.id] { Q_EMIT menuItemClicked(id); });
    }
}

void QtStatusItem::popUpMenu() {
    if (!_menu->isVisible())
        _menu->popup(QCursor::pos());
}

void QtStatusItem::remove() {
    _icon.hide();
}

void QtStatusItem::showMessage(const QString& title, const QString& body) {
    if (!_notifier) {
        _notifier = std::make_unique<FreedesktopNotifier>(QCoreApplication::applicationName());
        connect(_notifier.get(), &FreedesktopNotifier::clicked, this, &StatusItem::messageClicked);
    }
    // Where no notification service answers (macOS, a bare X session) the icon says it, if shown.
    _notifier->show(title, body, [this, title, body] {
        if (_icon.isVisible() && QSystemTrayIcon::supportsMessages())
            _icon.showMessage(title, body, QSystemTrayIcon::Warning);
    });
}

void QtStatusItem::clearMessage() {
    if (_notifier)
        _notifier->close();
}

void QtStatusItem::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        Q_EMIT leftMouseDown();
        break;
    case QSystemTrayIcon::Context:
        Q_EMIT rightMouseDown();
        break;
    default:
        break;
    }
}
