/*
 * Lays a child widget over a whole top-level window, puts the content in it and takes the mouse
 * and key input meant for what lies beneath. Both show functions go through open to the private
 * constructor, which shows, raises and focuses the layer. Event filters on the host and the
 * content keep the geometry current. Closing by click, Escape or dismiss ends in finish, as does
 * destruction with the window, and `_finished` keeps `closed` to one emission.
 */
#include "app/presentation/overlay/Overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

Overlay* Overlay::showCentered(QWidget* window, QWidget* content, Options options) {
    return open(window, content, options, true, {});
}

Overlay* Overlay::showAt(QWidget* window, QWidget* content, QPoint topLeft, Options options) {
    return open(window, content, options, false, topLeft);
}

Overlay* Overlay::open(QWidget* window, QWidget* content, Options options, bool centred, QPoint topLeft) {
    // On failure the content keeps its parent, so it still belongs to the caller.
    if (!window || !content)
        return nullptr;
    return new Overlay(window->window(), content, options, centred, topLeft);
}

QList<Overlay*> Overlay::layers(QWidget* window) {
    QList<Overlay*> result;
    if (!window)
        return result;
    // Children are kept in stacking order, lowest first.
    for (QObject* child : window->window()->children())
        if (auto* layer = qobject_cast<Overlay*>(child); layer && !layer->_closing)
            result.append(layer);
    return result;
}

Overlay::Overlay(QWidget* host, QWidget* content, Options options, bool centred, QPoint topLeft)
    : QWidget(host)
    , _content(content)
    , _options(options)
    , _centred(centred)
    , _topLeft(topLeft) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    setGeometry(host->rect());
    host->installEventFilter(this);
    content->installEventFilter(this);
    placeContent();
    content->show();
    show();
    raise();
    content->setFocus();
    // If the content did not get the focus, the layer takes it, so that Escape reaches
    // keyPressEvent.
    if (!content->hasFocus())
        setFocus();
}

Overlay::~Overlay() {
    // Set before the signal, so a `closed` handler that calls dismiss returns at once and layers()
    // leaves this one out.
    _closing = true;
    finish();
}

void Overlay::dismiss() {
    if (_closing)
        return;
    _closing = true;
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    finish();
    // Deletion waits for the event loop because dismiss can run inside this layer's own mouse or
    // key handler.
    deleteLater();
}

void Overlay::finish() {
    if (_finished)
        return;
    _finished = true;
    Q_EMIT closed();
}

void Overlay::outsideClick() {
    if (!_options.dismissOnOutsideClick || _closing)
        return;
    Q_EMIT dismissedFromOutside();
    dismiss();
}

void Overlay::placeContent() {
    if (!_content)
        return;
    if (!_centred) {
        // At a point the content gets its size hint within its own limits; the window's size and
        // the margin play no part.
        const QSize size =
            _content->sizeHint().expandedTo(_content->minimumSize()).boundedTo(_content->maximumSize());
        _content->setGeometry(QRect(_topLeft, size));
        return;
    }
    // In a window 400 wide with margin 16 the room is 368: content hinting 500 gets 368 and starts
    // at x 16. A minimum width of 380 would win over the margin.
    const int room = qMax(0, width() - 2 * _options.margin);
    int w = qBound(_content->minimumWidth(), _content->sizeHint().width(), _content->maximumWidth());
    w = qMin(w, qMax(room, _content->minimumWidth()));
    // The width is settled first, since wrapped content derives its height from it.
    int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : _content->sizeHint().height();
    h = qMin(qMax(h, _content->minimumHeight()), qMax(0, height() - 2 * _options.margin));
    _content->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void Overlay::paintEvent(QPaintEvent*) {
    if (_options.barrierColor.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), _options.barrierColor);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    // Presses inside the content that its parts did not take end here too: swallow them.
    event->accept();
    if (_content && _content->geometry().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        outsideClick();
}

void Overlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void Overlay::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void Overlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape follows the same option as a click on the barrier, and is accepted even when the
        // layer stays open, so it does not travel on to the parent.
        outsideClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeContent();
    } else if (watched == _content && event->type() == QEvent::LayoutRequest) {
        // The content's layout asks for this when its size needs change, for example after a
        // longer text.
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}
