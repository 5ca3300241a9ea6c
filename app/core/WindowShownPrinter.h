#pragma once

#include <QObject>

// Prints "🪟 Window shown" each time the watched window is shown, and "🪟 Main screen shown" when
// the server page is in it, so tests of the whole program can see the window from outside. With
// `pressStart` it then presses the page's start button once, as a user would. Used by the test
// build only.
class WindowShownPrinter : public QObject {
    Q_OBJECT
public:
    explicit WindowShownPrinter(QObject* window, bool pressStart = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressStartButton();

    bool _pressStart;
};
