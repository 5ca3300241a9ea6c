#include "app/core/WindowShownPrinter.h"

#include "app/presentation/home/ServerActionButton.h"
#include "app/presentation/home/ServerControlPage.h"
#include "platform/ConsoleOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

WindowShownPrinter::WindowShownPrinter(QObject* window, bool pressStart)
    : QObject(window)
    , _pressStart(pressStart) {
    window->installEventFilter(this);
}

bool WindowShownPrinter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Show) {
        console::printLine(QStringLiteral("🪟 Window shown"));
        if (parent()->findChild<ServerControlPage*>())
            console::printLine(QStringLiteral("🪟 Main screen shown"));
        if (std::exchange(_pressStart, false))
            QTimer::singleShot(0, this, &WindowShownPrinter::pressStartButton);
    }
    return false;
}

void WindowShownPrinter::pressStartButton() {
    auto* page = parent()->findChild<ServerControlPage*>();
    if (!page)
        return;
    QWidget* button = page->actionButton();
    const QPointF centre = QRectF(button->rect()).center();
    const QPointF global = button->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
}
