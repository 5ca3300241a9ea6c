#pragma once

#include <QWidget>

// The floating card both header popups are drawn on: the surface colour, rounded corners, a thin
// outline and the port list's shadow, so it stands off the cards beneath. Fixed width; as high as
// its content, up to its maximum height (the room left in the window): what does not fit then
// scrolls with the wheel, and a slim bar shows where the view is.
class PopupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 14;
    static constexpr int kPadding = 16;

    explicit PopupCard(int width, QWidget* parent = nullptr);

    // The height the content asks for; more than the card's own when it scrolls.
    int contentHeight() const;
    // How far the content is scrolled up.
    int scrollOffset() const { return _offset; }
    // Scrolls so the content's `y` range from `top` to `bottom` shows.
    void ensureVisible(int top, int bottom);

protected:
    // Grows or shrinks with its content (a longer text after a language change).
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The language changed: read every text again.
    virtual void retranslate() {}

private:
    void scrollTo(int offset);
    // Lays the content out at its full height, moved up by the offset.
    void placeContent();

    int _offset = 0;
    // Over the content's edges where more of it lies beyond, fading it into the card.
    QWidget* _fadeTop;
    QWidget* _fadeBottom;
};
