#pragma once

#include "app/models/ServerStatus.h"

#include <QColor>

class AppTheme;

// How the main screen shows each server status, as one table: the indicator colour, the status
// text, the action button, whether the port can be changed and whether the pulse ring runs.
struct ServerStatusPresentation {
    QColor indicatorColor;
    // The status text's colour on the card, per theme: the indicator's colour where it reads at
    // 4.5:1 there, else a shade of the same hue that does.
    QColor lightText;
    QColor darkText;
    const char* statusTextKey;
    // The button's label; a loading button shows a spinner instead.
    const char* buttonLabelKey;
    bool buttonEnabled;
    bool buttonLoading;
    bool portSelectorEnabled;
    bool pulse;

    QColor textColor(const AppTheme& theme) const;

    static const ServerStatusPresentation& of(ServerStatus status);
};
