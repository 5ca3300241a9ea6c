#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

// A short message at the bottom of the window that goes away by itself. It lets clicks through
// to the window; a new message replaces the one shown.
class TransientMessage : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 2000;
    static constexpr int kBottomMargin = 16;

    // Shows `text` over the window of `anyWidget`; null when the widget has no window.
    static TransientMessage* show(QWidget* anyWidget, const QString& text, int durationMs = kDefaultMs);
    // The message shown in the window of `anyWidget`, or null.
    static TransientMessage* current(QWidget* anyWidget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TransientMessage(QWidget* window, const QString& text, int durationMs);
    void place();

    QTimer _timer;
};
