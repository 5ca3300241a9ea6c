#pragma once

#include <QWidget>

// The floating card both header popups are drawn on: the surface colour, rounded corners, a thin
// outline and the port list's shadow, so it stands off the cards beneath. Fixed width; as high as
// its content.
class PopupCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 14;
    static constexpr int kPadding = 16;

    explicit PopupCard(int width, QWidget* parent = nullptr);

protected:
    // Grows or shrinks with its content (a longer text after a language change).
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The language changed: read every text again.
    virtual void retranslate() {}
};
