#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>

class ServerControlPage;

// A short message that goes away by itself. On the server page it sits in a free band of the
// server column, so it covers nothing; elsewhere at the bottom of the window. It lets clicks
// through to the window; a new message replaces the one shown.
class TransientMessage : public QLabel {
    Q_OBJECT
public:
    static constexpr int kDefaultMs = 2000;
    static constexpr int kBottomMargin = 16;

    // Shows `text` over the window of `anyWidget` (on its server page, when it is on one); null
    // when the widget has no window.
    static TransientMessage* show(QWidget* anyWidget, const QString& text, int durationMs = kDefaultMs);
    // The message shown in the window of `anyWidget`, or null.
    static TransientMessage* current(QWidget* anyWidget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TransientMessage(QWidget* window, ServerControlPage* page, const QString& text, int durationMs);
    void place();

    QPointer<ServerControlPage> _page;
    QTimer _timer;
};
