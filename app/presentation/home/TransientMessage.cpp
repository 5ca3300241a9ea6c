/*
 * Shows a short message over a window and removes it when its timer runs out. The static show()
 * retires the message already there, looks for the server page around the calling widget and
 * creates the new one, which places, shows and later deletes itself. The window is its parent, and
 * an event filter on that window calls place() again after a resize event.
 */
#include "app/presentation/home/TransientMessage.h"

#include "app/presentation/home/ServerControlPage.h"
#include "foundation/theme/AppTheme.h"

#include <QEvent>

TransientMessage* TransientMessage::current(QWidget* anyWidget) {
    QWidget* window = anyWidget ? anyWidget->window() : nullptr;
    if (!window)
        return nullptr;
    // Ones already going are hidden and wait for their deletion.
    for (TransientMessage* message :
         window->findChildren<TransientMessage*>(QString(), Qt::FindDirectChildrenOnly))
        if (!message->isHidden())
            return message;
    return nullptr;
}

TransientMessage* TransientMessage::show(QWidget* anyWidget, const QString& text, int durationMs) {
    QWidget* window = anyWidget ? anyWidget->window() : nullptr;
    if (!window)
        return nullptr;
    if (TransientMessage* previous = current(window)) {
        // Hiding comes first because deleteLater() waits for the event loop, and until then
        // current() would still find the old message.
        previous->hide();
        previous->deleteLater();
    }
    // The search starts at the widget itself and climbs its parents; when no page is found,
    // place() uses the bottom of the window.
    ServerControlPage* page = nullptr;
    for (QWidget* widget = anyWidget; widget && !page; widget = widget->parentWidget())
        page = qobject_cast<ServerControlPage*>(widget);
    return new TransientMessage(window, page, text, durationMs);
}

TransientMessage::TransientMessage(QWidget* window, ServerControlPage* page, const QString& text,
                                   int durationMs)
    : QLabel(window)
    , _page(page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const AppTheme& theme = AppTheme::current();
    // The card's colours the other way round, as a snack bar: dark on a light window, light on a
    // dark one.
    const QColor background = theme.colors().onSurface;
    const QColor foreground = theme.colors().surface;
    setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 7px 16px; }")
            .arg(background.name(), foreground.name()));
    setFont(theme.text().bodyMedium.font(font()));
    setText(text);
    adjustSize();
    window->installEventFilter(this);
    place();
    raise();
    // The static show() hides the inherited one of the same name, so the base class has to be
    // named.
    QLabel::show();
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        hide();
        deleteLater();
    });
    _timer.start(durationMs);
}

void TransientMessage::place() {
    QWidget* window = parentWidget();
    if (_page && _page->isVisible()) {
        // Near the copied value when there is room above the card, else under the button.
        const QList<QRect> bands = _page->messageBands();
        // The first band high enough wins, else the higher one. For a message 32 high, bands of 20
        // and 40 give the second; bands of 20 and 10 keep the first.
        QRect chosen = bands.first();
        for (const QRect& band : bands)
            if (band.height() >= sizeHint().height() || band.height() > chosen.height()) {
                chosen = band;
                if (band.height() >= sizeHint().height())
                    break;
            }
        const QRect band(_page->mapTo(window, chosen.topLeft()), chosen.size());
        const int width = std::min(sizeHint().width(), band.width());
        resize(width, sizeHint().height());
        // QRect::center() rounds down, which the + 1 makes up for: in a band from 0 and 100 wide
        // the centre is 49, so a message 40 wide starts at 49 - 20 + 1 = 30.
        move(band.center().x() - width / 2 + 1, band.center().y() - height() / 2 + 1);
        return;
    }
    // At least 16 stays free on each side: in a window 800 wide, a message that wants 900 gets 768
    // and starts at 16.
    const int width = std::min(sizeHint().width(), window->width() - 32);
    resize(width, sizeHint().height());
    move((window->width() - width) / 2, window->height() - height() - kBottomMargin);
}

bool TransientMessage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
