/*
 * Steers one top-level widget and turns its events into signals, by installing itself as the
 * widget's event filter for as long as it lives. The widget is not owned and may be destroyed
 * first: the guarded pointer then turns null, after which commands do nothing and queries answer
 * false or empty.
 */
#include "platform/QtWindowManager.h"

#include "platform/WindowCloseRequest.h"

#include <QEvent>

QtWindowManager::QtWindowManager(QWidget& window, QObject* parent)
    : WindowManager(parent)
    , _window(&window) {
    window.installEventFilter(this);
}

QtWindowManager::~QtWindowManager() {
    if (_window) {
        _window->removeEventFilter(this);
        // An invalid QVariant removes the dynamic property, so a window that outlives this object
        // does not keep the mark.
        _window->setProperty(windowCloseRequest::kHandledByAppProperty, QVariant());
    }
}

void QtWindowManager::show() {
    if (_window)
        _window->show();
}

void QtWindowManager::hide() {
    if (_window)
        _window->hide();
}

void QtWindowManager::focus() {
    if (!_window)
        return;
    // Raising and activating do not bring back a minimized window, so it is restored first.
    if (_window->isMinimized())
        _window->showNormal();
    _window->raise();
    _window->activateWindow();
    _window->setFocus(Qt::ActiveWindowFocusReason);
}

bool QtWindowManager::isVisible() const {
    return _window && _window->isVisible();
}

bool QtWindowManager::isFocused() const {
    return _window && _window->isActiveWindow();
}

void QtWindowManager::setTitle(const QString& title) {
    if (_window)
        _window->setWindowTitle(title);
}

QString QtWindowManager::title() const {
    return _window ? _window->windowTitle() : QString();
}

void QtWindowManager::setFixedSize(QSize size) {
    if (!_window)
        return;
    // Equal minimum and maximum sizes also keep window managers from maximising it.
    _window->setFixedSize(size);
}

QSize QtWindowManager::size() const {
    return _window ? _window->size() : QSize();
}

void QtWindowManager::setPreventClose(bool prevent) {
    // The flag is kept on the window, not here; the event filter emits closeRequested without
    // reading it.
    if (_window)
        _window->setProperty(windowCloseRequest::kHandledByAppProperty, prevent);
}

bool QtWindowManager::isPreventClose() const {
    return _window && _window->property(windowCloseRequest::kHandledByAppProperty).toBool();
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window)
        return false;
    if (event->type() == windowCloseRequest::kEventType) {
        Q_EMIT closeRequested();
        // True ends the delivery here, so the window itself does not get this event; the focus
        // events below still reach it.
        return true;
    }
    switch (event->type()) {
    case QEvent::WindowActivate:
        Q_EMIT focusGained();
        break;
    case QEvent::WindowDeactivate:
        Q_EMIT focusLost();
        break;
    default:
        break;
    }
    return false;
}
