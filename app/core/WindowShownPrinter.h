#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// Prints "🪟 Window shown" each time the watched window is shown, and "🪟 Main screen shown" when
// the server page is in it, so tests of the whole program can see the window from outside. With
// `pressStart` it then presses the page's start button once, as a user would. It also prints
// "🪟 Menu shown: [items]" for every menu that opens as a window of its own (the tray's), and
// "🪟 Dialog shown: <class>" and "🪟 Dialog closed: <class>" for the dialogs over the window, so
// that a test driving a real display knows what a menu offers and when a dialog is there to
// answer. A power action that waits shows "🪟 Banner shown: <title> | <detail>"; with
// `pressOnBanner` "cancel" or "now" that button is then pressed, as a user would. Used by the
// test build only.
class WindowShownPrinter : public QObject {
    Q_OBJECT
public:
    explicit WindowShownPrinter(QObject* window, bool pressStart = false, QString pressOnBanner = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressStartButton();
    static void press(QWidget* button);

    bool _pressStart;
    QString _pressOnBanner;
    QSet<QObject*> _dialogLayers;
};
