#pragma once

#include "app/models/ServerStatus.h"

#include <QColor>

// How the main screen shows each server status, as one table: the indicator colour, the status
// text, the action button, whether the port can be changed and whether the pulse ring runs.
struct ServerStatusPresentation {
    QColor indicatorColor;
    const char* statusTextKey;
    // The button's label; a loading button shows a spinner instead.
    const char* buttonLabelKey;
    bool buttonEnabled;
    bool buttonLoading;
    bool portSelectorEnabled;
    bool pulse;

    static const ServerStatusPresentation& of(ServerStatus status);
};
