#include "app/core/WindowShownPrinter.h"

#include "platform/ConsoleOutput.h"

#include <QEvent>

WindowShownPrinter::WindowShownPrinter(QObject* window)
    : QObject(window) {
    window->installEventFilter(this);
}

bool WindowShownPrinter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Show)
        console::printLine(QStringLiteral("🪟 Window shown"));
    return false;
}
