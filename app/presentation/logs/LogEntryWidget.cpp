/*
 * Shows one log entry as a time label over a wrapped message label, both placed by hand. The
 * height for a given width is worked out from the labels and kept in a small cache, so a list can
 * ask again without a new text layout. Whatever changes the text or the fonts must end in
 * textChanged(), which empties the cache, places the labels and tells the parent layout to ask for
 * sizes again.
 */
#include "app/presentation/logs/LogEntryWidget.h"

#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>

namespace {
constexpr QMargins kPadding(16, 10, 16, 10);
constexpr int kSpacing = 3;
} // namespace

LogEntryWidget::LogEntryWidget(const LogEntry& entry, QWidget* parent)
    : QWidget(parent)
    , _time(new QLabel(this))
    , _message(new QLabel(this)) {
    // Placed by hand rather than by a layout: a layout asks its wrapped label for its height
    // anew on every change anywhere in the list, which lays the text out again each time.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _time->setTextFormat(Qt::PlainText);
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _message->setCursor(Qt::IBeamCursor);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    // This call also marks the height cache as empty for the first time, through textChanged().
    restyle();
    setEntry(entry);
}

void LogEntryWidget::setEntry(const LogEntry& entry) {
    _entry = entry;
    _time->setText(entry.formattedTime());
    _message->setText(entry.message());
    textChanged();
}

bool LogEntryWidget::hasHeightForWidth() const {
    return true;
}

int LogEntryWidget::heightForWidth(int width) const {
    for (const auto& [knownWidth, height] : _heights)
        if (knownWidth == width)
            return height;
    // Below 32 the padding alone is wider than the widget, so the inner width is held at 0: a
    // width of 20 would give -12. A width of 370 gives 338.
    const int inner = std::max(0, width - kPadding.left() - kPadding.right());
    const int height = kPadding.top() + _time->sizeHint().height() + kSpacing +
                       _message->heightForWidth(inner) + kPadding.bottom();
    // A list asks for a few widths only (with and without its scroll bar).
    _heights[_nextHeight] = {width, height};
    // The cache is a ring of four: a fifth new width overwrites the oldest entry.
    _nextHeight = (_nextHeight + 1) % _heights.size();
    return height;
}

QSize LogEntryWidget::sizeHint() const {
    const QSize time = _time->sizeHint();
    // This is the message's own preferred size, tied to no width; heightForWidth() gives the
    // height for a real one.
    const QSize message = _message->sizeHint();
    return {std::max(time.width(), message.width()) + kPadding.left() + kPadding.right(),
            kPadding.top() + time.height() + kSpacing + message.height() + kPadding.bottom()};
}

QSize LogEntryWidget::minimumSizeHint() const {
    const QSize time = _time->minimumSizeHint();
    const QSize message = _message->minimumSizeHint();
    return {std::max(time.width(), message.width()) + kPadding.left() + kPadding.right(),
            kPadding.top() + time.height() + kSpacing + message.height() + kPadding.bottom()};
}

void LogEntryWidget::resizeEvent(QResizeEvent*) {
    placeLabels();
}

void LogEntryWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        textChanged();
    QWidget::changeEvent(event);
}

void LogEntryWidget::textChanged() {
    // No real width is -1, so no slot can match after this. _nextHeight may stay where it is,
    // since all slots are free.
    _heights.fill({-1, 0});
    // New text in a widget of unchanged size brings no resize event, so the labels are placed here
    // as well.
    placeLabels();
    updateGeometry();
}

void LogEntryWidget::placeLabels() {
    const int inner = std::max(0, width() - kPadding.left() - kPadding.right());
    const int timeHeight = _time->sizeHint().height();
    _time->setGeometry(kPadding.left(), kPadding.top(), inner, timeHeight);
    const int messageTop = kPadding.top() + timeHeight + kSpacing;
    // The message gets what is left under the time, and 0 rather than a negative height while the
    // widget is still too low.
    _message->setGeometry(kPadding.left(), messageTop, inner,
                          std::max(0, height() - messageTop - kPadding.bottom()));
}

void LogEntryWidget::setDividerBelow(bool divider) {
    if (_divider == divider)
        return;
    _divider = divider;
    // A repaint is enough: the divider lies within the bottom padding and does not change the
    // height.
    update();
}

void LogEntryWidget::restyle() {
    const AppTheme& theme = AppTheme::current();
    _time->setFont(theme.text().labelMedium.font(font()));
    QPalette timePalette = _time->palette();
    timePalette.setColor(QPalette::WindowText, theme.colors().accentText);
    _time->setPalette(timePalette);
    QFont messageFont = theme.text().bodySmall.font(font());
    // The fixed pixel size replaces the one from bodySmall; the font's other properties stay.
    messageFont.setPixelSize(13);
    _message->setFont(messageFont);
    QPalette messagePalette = _message->palette();
    messagePalette.setColor(QPalette::WindowText, theme.colors().onSurface);
    // Both text roles get the same colour, so the message looks the same whichever of them the
    // selectable label draws with.
    messagePalette.setColor(QPalette::Text, theme.colors().onSurface);
    _message->setPalette(messagePalette);
    textChanged();
    update();
}

void LogEntryWidget::paintEvent(QPaintEvent*) {
    if (!_divider)
        return;
    QPainter painter(this);
    // The line takes the last pixel row and is inset by 16 like the labels, so it must follow a
    // change of the side values in kPadding. At a width of 370 it runs from 16 and is 338 long.
    painter.fillRect(QRect(16, height() - 1, width() - 32, 1), AppTheme::current().colors().outlineVariant);
}
