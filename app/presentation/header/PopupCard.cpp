/*
 * Draws a rounded card and scrolls the layout a subclass installs on it. A layout request makes
 * event() fit the card's height to the content, up to the maximum height, and what is left over
 * becomes the scroll range. The wheel, keyboard focus, resizes and layout requests all end in
 * scrollTo(), which clamps the shared _offset and lets placeContent() move the layout.
 * paintEvent() reads the same offset to place the scroll bar.
 */
#include "app/presentation/header/PopupCard.h"

#include "app/presentation/overlay/FloatingShadow.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

namespace {

constexpr int kFadeHeight = 28;

// A strip over the content that fades it into the card's colour towards the card's edge.
class EdgeFade : public QWidget {
public:
    EdgeFade(bool atBottom, QWidget* parent)
        : QWidget(parent)
        , _atBottom(atBottom) {
        // The strip lies over the content, so clicks and hovering have to pass through to the
        // controls under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor surface = AppTheme::current().colors().surface;
        // The same colour at zero alpha, so only the opacity changes along the strip.
        QColor clear = surface;
        clear.setAlpha(0);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, _atBottom ? clear : surface);
        gradient.setColorAt(1, _atBottom ? surface : clear);
        QPainter(this).fillRect(rect(), gradient);
    }

private:
    bool _atBottom;
};

} // namespace

PopupCard::PopupCard(int width, QWidget* parent)
    : QWidget(parent)
    , _fadeTop(new EdgeFade(false, this))
    , _fadeBottom(new EdgeFade(true, this)) {
    setFixedWidth(width);
    setAttribute(Qt::WA_StyledBackground, false);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { update(); });
    // A control reached with the keyboard comes into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus changes arrive for the whole application; those outside this card must not scroll
        // it.
        if (!now || !isAncestorOf(now))
            return;
        // mapTo() gives the position as scrolled, and adding the offset turns it into a content
        // position: a control at 50 with an offset of 120 lies at 170 in the content.
        const int top = now->mapTo(this, QPoint(0, 0)).y() + _offset;
        ensureVisible(top, top + now->height());
    });
}

int PopupCard::contentHeight() const {
    // Without a layout the content counts as exactly as high as the card, so nothing scrolls.
    if (!layout())
        return height();
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                         : layout()->totalSizeHint().height();
}

bool PopupCard::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest && layout()) {
        // Content of 700 under a maximum of 500 gives a card of 500 and a scroll range of 200.
        const int height = std::min(contentHeight(), maximumHeight());
        if (height > 0 && height != this->height())
            resize(width(), height);
        // Called with the current offset on purpose: the content may have become shorter, and the
        // offset must be clamped to the new range.
        scrollTo(_offset);
    }
    return handled;
}

void PopupCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollTo(_offset);
}

void PopupCard::wheelEvent(QWheelEvent* event) {
    // When everything fits, the event is left for the parent to handle.
    if (contentHeight() <= height()) {
        event->ignore();
        return;
    }
    // A usual wheel notch reports an angle of 120, which makes 40 pixels; a device that reports
    // pixels is followed exactly. Turning up gives a positive step, hence the subtraction below.
    const int step = event->pixelDelta().isNull() ? event->angleDelta().y() / 3 : event->pixelDelta().y();
    scrollTo(_offset - step);
    event->accept();
}

// Moves no further than needed: a range above the view is aligned to its top, one below to its
// bottom, and one already in view moves nothing.
void PopupCard::ensureVisible(int top, int bottom) {
    if (top < _offset)
        scrollTo(top);
    else if (bottom > _offset + height())
        scrollTo(bottom - height());
}

void PopupCard::scrollTo(int offset) {
    // The inner max keeps the upper bound from going below zero, since std::clamp needs its bounds
    // in order.
    const int clamped = std::clamp(offset, 0, std::max(0, contentHeight() - height()));
    const bool moved = clamped != _offset;
    _offset = clamped;
    // Runs even when the offset stays the same, because a resize or a new layout pass has put the
    // content back at the card's own rectangle.
    placeContent();
    if (moved)
        update();
}

void PopupCard::placeContent() {
    const int content = contentHeight();
    // Inside the rounded corners and clear of the scroll bar. Shown first: showing a child lays
    // a pending layout out in the card's own rectangle again.
    const int inner = width() - 2 * kCornerRadius;
    _fadeTop->setGeometry(kCornerRadius, 1, inner, kFadeHeight);
    _fadeBottom->setGeometry(kCornerRadius, height() - 3 - kFadeHeight, inner, kFadeHeight);
    _fadeTop->setVisible(_offset > 0);
    // With content of 700 in a height of 500, the lower strip shows up to offset 199 and goes at
    // 200, the end of the range.
    _fadeBottom->setVisible(_offset < content - height());
    // The strips are made before the subclass adds its widgets and would otherwise lie beneath
    // them.
    _fadeTop->raise();
    _fadeBottom->raise();
    // The layout was just given the card's own rectangle; the content keeps its full height.
    if (layout() && (_offset > 0 || content > height()))
        layout()->setGeometry(QRect(0, -_offset, width(), std::max(height(), content)));
}

void PopupCard::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = AppTheme::current().colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(floatingShadow::paint(painter, rect(), kCornerRadius), kCornerRadius, kCornerRadius);
    painter.fillPath(card, colors.surface);
    painter.setPen(QPen(colors.outlineVariant, 1));
    painter.drawPath(card);

    // Where the view is in content that does not fit.
    if (const int content = contentHeight(); content > height()) {
        const double track = height() - 2.0 * kCornerRadius;
        // The bar's share of the track is the view's share of the content, but at least 24 so it
        // stays visible. With a height of 500 and content of 700 the track is 472 and the bar
        // about 337; at offset 200 it starts near 149 and ends at 486, the track's end.
        const double length = std::max(24.0, track * height() / content);
        const double top = kCornerRadius + (track - length) * _offset / (content - height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.outline);
        painter.drawRoundedRect(QRectF(width() - 7, top, 3, length), 1.5, 1.5);
    }
}

void PopupCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
