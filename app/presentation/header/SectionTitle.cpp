/*
 * Puts an icon label and a text label in one row and fills both in restyle(). That method runs at
 * construction, on a theme change and on a language change, so picture, font, colour and text are
 * renewed together.
 */
#include "app/presentation/header/SectionTitle.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

SectionTitle::SectionTitle(QString iconName, QByteArray key, QString literal, QWidget* parent)
    : QWidget(parent)
    , _iconName(std::move(iconName))
    , _key(std::move(key))
    , _literal(std::move(literal))
    , _icon(new QLabel(this))
    , _label(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _icon->setFixedSize(kIconSize, kIconSize);
    row->addWidget(_icon);
    row->addWidget(_label, 1);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
}

QString SectionTitle::text() const {
    // Looked up at each call and not stored, so a call after a language change gives the new text.
    return _key.isEmpty() ? _literal : locales::text(_key.constData());
}

void SectionTitle::changeEvent(QEvent* event) {
    // restyle() also sets the text, so no separate method is needed for the language.
    if (event->type() == QEvent::LanguageChange)
        restyle();
    QWidget::changeEvent(event);
}

void SectionTitle::restyle() {
    const AppTheme& theme = AppTheme::current();
    // Colour and pixel ratio are part of the finished pixmap, so a new theme needs a new one.
    _icon->setPixmap(Icons::pixmap(_iconName, theme.colors().primary, kIconSize, devicePixelRatioF()));
    _label->setFont(theme.text().titleSmall.font(font()));
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, theme.colors().onSurface);
    _label->setPalette(palette);
    _label->setText(text());
}
