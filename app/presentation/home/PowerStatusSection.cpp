/*
 * Shows one server status as an indicator with a line of text under it. The stored status is
 * looked up in the ServerStatusPresentation table for both the text and its colour, so a new
 * status runs retranslate() and restyle(), while a language change needs only the first and a
 * theme change only the second.
 */
#include "app/presentation/home/PowerStatusSection.h"

#include "app/presentation/home/PowerStatusIndicator.h"
#include "app/presentation/home/ServerStatusPresentation.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QVBoxLayout>

PowerStatusSection::PowerStatusSection(ServerStatus status, QWidget* parent)
    : QWidget(parent)
    , _status(status)
    , _indicator(new PowerStatusIndicator(status))
    , _text(new QLabel) {
    // The side margins of 8 leave 160 - 16 = 144 for the text, which wraps when it is longer.
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(_indicator, 0, Qt::AlignHCenter);
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    layout->addWidget(_text);
    layout->addStretch(1);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
}

void PowerStatusSection::setStatus(ServerStatus status) {
    _status = status;
    _indicator->setStatus(status);
    retranslate();
    restyle();
}

void PowerStatusSection::retranslate() {
    _text->setText(locales::text(ServerStatusPresentation::of(_status).statusTextKey));
}

void PowerStatusSection::restyle() {
    const AppTheme& theme = AppTheme::current();
    _text->setFont(theme.text().titleSmall.font(font()));
    // Only WindowText is replaced, in a copy of the label's palette; the other roles keep their
    // colours.
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, ServerStatusPresentation::of(_status).textColor(theme));
    _text->setPalette(palette);
}

void PowerStatusSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
