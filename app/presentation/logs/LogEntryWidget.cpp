#include "app/presentation/logs/LogEntryWidget.h"

#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QPainter>
#include <QVBoxLayout>

LogEntryWidget::LogEntryWidget(const LogEntry& entry, QWidget* parent)
    : QWidget(parent)
    , _time(new QLabel(this))
    , _message(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(3);
    layout->addWidget(_time);
    layout->addWidget(_message);
    _time->setTextFormat(Qt::PlainText);
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _message->setCursor(Qt::IBeamCursor);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    setEntry(entry);
}

void LogEntryWidget::setEntry(const LogEntry& entry) {
    _entry = entry;
    _time->setText(entry.formattedTime());
    _message->setText(entry.message());
}

void LogEntryWidget::setDividerBelow(bool divider) {
    if (_divider == divider)
        return;
    _divider = divider;
    update();
}

void LogEntryWidget::restyle() {
    const AppTheme& theme = AppTheme::current();
    _time->setFont(theme.text().labelMedium.font(font()));
    QPalette timePalette = _time->palette();
    timePalette.setColor(QPalette::WindowText, theme.colors().primary);
    _time->setPalette(timePalette);
    QFont messageFont = theme.text().bodySmall.font(font());
    messageFont.setPixelSize(13);
    _message->setFont(messageFont);
    QPalette messagePalette = _message->palette();
    messagePalette.setColor(QPalette::WindowText, theme.colors().onSurface);
    messagePalette.setColor(QPalette::Text, theme.colors().onSurface);
    _message->setPalette(messagePalette);
    update();
}

void LogEntryWidget::paintEvent(QPaintEvent*) {
    if (!_divider)
        return;
    QPainter painter(this);
    painter.fillRect(QRect(16, height() - 1, width() - 32, 1), AppTheme::current().colors().outlineVariant);
}
