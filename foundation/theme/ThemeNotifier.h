#pragma once

#include <QObject>

// Tells every control that the current theme changed (also on every step of the animation).
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();

Q_SIGNALS:
    void themeChanged();

private:
    ThemeNotifier() = default;
};
