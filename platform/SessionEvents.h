#pragma once

#include <QObject>

// What the desktop session tells the application about its end: the session manager asks the
// application to save its work because the session ends (a log-out, shutdown or restart begun
// elsewhere), and the application is about to quit, for whatever reason. Tests emit the
// signals themselves.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void sessionEnding();
    void quitting();
};
