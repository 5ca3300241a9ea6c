#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// The one way dialogs and popups float inside the window: a layer over the whole window (a
// barrier that swallows every click outside the content) with the content centred on it or placed
// at a point. A click on the barrier, or Escape, closes the layer when its options allow it;
// otherwise it does nothing. Layers stack in the order they were opened and delete themselves,
// with their content, when they close.
class Overlay : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Drawn over the window under the content; transparent for popups.
        QColor barrierColor = Qt::transparent;
        bool dismissOnOutsideClick = true;
        // Least room kept between centred content and the window's edges.
        int margin = 16;
    };
    // The dim barrier of modal dialogs.
    static QColor dialogBarrier() { return QColor(0, 0, 0, 138); }

    // Over `window`'s top-level window; the content becomes the layer's child. Null when there is
    // no window to show it in.
    static Overlay* showCentered(QWidget* window, QWidget* content, Options options);
    static Overlay* showAt(QWidget* window, QWidget* content, QPoint topLeft, Options options);
    // The open layers of `window`'s top-level window, lowest first.
    static QList<Overlay*> layers(QWidget* window);

    QWidget* content() const { return _content; }
    const Options& options() const { return _options; }
    bool isClosing() const { return _closing; }

    // Removes the layer; `closed` follows. Calling it again does nothing.
    void dismiss();

Q_SIGNALS:
    // A click outside the content (or Escape) that the options allowed to close the layer; comes
    // just before `closed`.
    void dismissedFromOutside();
    // The layer is going; emitted once, also when the window itself goes away.
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Overlay(QWidget* host, QWidget* content, Options options, bool centred, QPoint topLeft);
    ~Overlay() override;
    static Overlay* open(QWidget* window, QWidget* content, Options options, bool centred, QPoint topLeft);
    void placeContent();
    void outsideClick();
    void finish();

    QPointer<QWidget> _content;
    Options _options;
    bool _centred;
    QPoint _topLeft;
    bool _closing = false;
    bool _finished = false;
};
