#pragma once

#include <QString>

// How the phone's system navigation works; in this order, which is the order of the bridge's
// index.
enum class NavigationMode { threeButton, twoButton, gesture };

inline QString navigationModeName(NavigationMode mode) {
    switch (mode) {
    case NavigationMode::threeButton:
        return QStringLiteral("threeButton");
    case NavigationMode::twoButton:
        return QStringLiteral("twoButton");
    case NavigationMode::gesture:
        return QStringLiteral("gesture");
    }
    return {};
}
