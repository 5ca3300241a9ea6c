#include "platform/QtSessionEvents.h"

#include <QCoreApplication>
#include <QGuiApplication>

QtSessionEvents::QtSessionEvents(QObject* parent)
    : SessionEvents(parent) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Direct: the session manager waits for the answer, and the event loop may not turn again
    // before the session ends.
    if (auto* gui = qobject_cast<QGuiApplication*>(application))
        connect(gui, &QGuiApplication::commitDataRequest, this, &SessionEvents::sessionEnding,
                Qt::DirectConnection);
    connect(application, &QCoreApplication::aboutToQuit, this, &SessionEvents::quitting,
            Qt::DirectConnection);
}
