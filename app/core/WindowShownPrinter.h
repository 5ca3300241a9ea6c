#pragma once

#include <QObject>

// Prints "🪟 Window shown" each time the watched window is shown, so tests of the whole program
// can see the window from outside. Used by the test build only.
class WindowShownPrinter : public QObject {
    Q_OBJECT
public:
    explicit WindowShownPrinter(QObject* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
