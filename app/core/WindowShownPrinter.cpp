/*
 * Turns show events seen across the whole application into console lines and, when asked, answers
 * two of them with a synthetic click. Each show event is tried against a window-level menu, an
 * overlay holding a dialog, the pending banner and the watched window, and the first match wins.
 * Clicks wait for a zero timer, so they run from the event loop after the show event has been
 * handled.
 */
#include "app/core/WindowShownPrinter.h"

#include "app/presentation/dialogs/DesktopDialog.h"
#include "app/presentation/home/ServerActionButton.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/pending/BannerButton.h"
#include "app/presentation/pending/PendingActionBanner.h"
#include "platform/ConsoleOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

// The window is also the parent: the filter is destroyed with it, and parent() later names the
// watched window.
WindowShownPrinter::WindowShownPrinter(QObject* window, bool pressStart, QString pressOnBanner)
    : QObject(window)
    , _pressStart(pressStart)
    , _pressOnBanner(std::move(pressOnBanner)) {
    // Menus and dialogs are not children of the window's object tree at the time they show.
    QCoreApplication::instance()->installEventFilter(this);
}

bool WindowShownPrinter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show)
        return false;
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow()) {
        QStringList items;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                items << action->text();
        console::printLine(QStringLiteral("🪟 Menu shown: ") + console::listText(items));
    } else if (auto* overlay = qobject_cast<Overlay*>(watched);
               overlay && qobject_cast<DesktopDialog*>(overlay->content())) {
        const QString name = QString::fromLatin1(overlay->content()->metaObject()->className());
        console::printLine(QStringLiteral("🪟 Dialog shown: ") + name);
        // A layer shows again with its window; it closes once.
        if (!_dialogLayers.contains(overlay)) {
            // Keyed by layer, so showing it again before it closes adds no second connection and
            // no second closed line.
            _dialogLayers.insert(overlay);
            connect(overlay, &Overlay::closed, this, [this, overlay, name] {
                _dialogLayers.remove(overlay);
                console::printLine(QStringLiteral("🪟 Dialog closed: ") + name);
            });
        }
    } else if (auto* banner = qobject_cast<PendingActionBanner*>(watched)) {
        console::printLine(
            QStringLiteral("🪟 Banner shown: %1 | %2").arg(banner->titleText(), banner->detailText()));
        QWidget* button = _pressOnBanner == QLatin1String("cancel") ? banner->cancelButton()
                          : _pressOnBanner == QLatin1String("now")  ? banner->nowButton()
                                                                    : nullptr;
        // The button is the timer's context, so the press is dropped if the button is destroyed
        // first.
        if (button)
            QTimer::singleShot(0, button, [button] { press(button); });
    } else if (watched == parent()) {
        console::printLine(QStringLiteral("🪟 Window shown"));
        if (parent()->findChild<ServerControlPage*>())
            console::printLine(QStringLiteral("🪟 Main screen shown"));
        // The exchange clears the flag, so later shows of the window press nothing.
        if (std::exchange(_pressStart, false))
            QTimer::singleShot(0, this, &WindowShownPrinter::pressStartButton);
    }
    // False lets the event go on to its receiver; the filter only observes.
    return false;
}

void WindowShownPrinter::pressStartButton() {
    auto* page = parent()->findChild<ServerControlPage*>();
    if (!page)
        return;
    press(page->actionButton());
}

void WindowShownPrinter::press(QWidget* button) {
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    // A 100 by 40 button is hit at (50, 20) in its own coordinates; the release lists no held
    // buttons because the left one is up by then.
    QMouseEvent down(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &down);
    QCoreApplication::sendEvent(button, &up);
}
