/*
 * Carries out the window and exit requests on the process-wide QApplication. Activation touches
 * just the windows already visible, so it brings back none that orderOutAllWindows hid.
 */
#include "host/QtHostApplication.h"

#include <QApplication>
#include <QWidget>

namespace host {

void QtHostApplication::activateIgnoringOtherApps() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

void QtHostApplication::orderOutAllWindows() {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
}

void QtHostApplication::terminate() {
    QCoreApplication::quit();
}

void QtHostApplication::terminateNow() {
    // Ends the event loop with code 0 and asks no window to close first.
    QCoreApplication::exit(0);
}

} // namespace host
