#pragma once

#include "platform/SessionEvents.h"

// The session events of this process's application object: the session manager's commit-data
// request, and the end of the event loop. Without a GUI application only the quit arrives.
class QtSessionEvents : public SessionEvents {
    Q_OBJECT
public:
    explicit QtSessionEvents(QObject* parent = nullptr);
};
