/*
 * Shows an optional name as selectable text with a copy button, and hides the whole line while
 * there is none. setName is the path in: it updates the stored name, the text and the visibility
 * together, and copyToClipboard reads the stored name. Colours follow the theme notifier, while
 * the tooltips follow Qt's language change event.
 */
#include "app/presentation/home/LocalNameLine.h"

#include "app/presentation/home/TransientMessage.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

LocalNameLine::LocalNameLine(QWidget* parent)
    : QWidget(parent)
    , _label(new QLabel)
    , _copy(new QToolButton) {
    auto* layout = new QHBoxLayout(this);
    // 28 is the 20 px icon of an InfoRow plus the 8 px spacing after it, so the name starts where
    // the value above does.
    layout->setContentsMargins(kIndent, 0, 0, 0);
    layout->setSpacing(6);
    _label->setTextFormat(Qt::PlainText);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text's length does not count towards the line's width, so a long name cannot push the
    // page wider.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(_label, 1);
    _copy->setAutoRaise(true);
    _copy->setCursor(Qt::PointingHandCursor);
    _copy->setFocusPolicy(Qt::NoFocus);
    _copy->setIconSize(QSize(kCopyIconSize, kCopyIconSize));
    _copy->setFixedSize(kCopyIconSize + 12, kCopyIconSize + 8);
    layout->addWidget(_copy);
    connect(_copy, &QToolButton::clicked, this, [this] { copyToClipboard(); });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    retranslate();
    // No name is known yet, so the line stays hidden until setName is given one.
    setVisible(false);
}

void LocalNameLine::setName(const std::optional<QString>& name) {
    _name = name;
    _label->setText(name.value_or(QString()));
    // Having a name decides, not its length: an empty string would still show the line, and
    // nullopt clears the text and hides it.
    setVisible(name.has_value());
}

void LocalNameLine::copyToClipboard() {
    // Guards direct calls while no name is set, when there would be nothing to dereference.
    if (!_name)
        return;
    QGuiApplication::clipboard()->setText(*_name);
    TransientMessage::show(this, locales::text("notices.copied", {{QStringLiteral("label"),
                                                                   locales::text("discovery.localName")}}));
}

// Covers just the tooltips; the copied notice looks up its texts at the moment of the click and
// needs no refresh.
void LocalNameLine::retranslate() {
    const QString hint = locales::text("discovery.localNameHint");
    _label->setToolTip(hint);
    _copy->setToolTip(hint);
}

void LocalNameLine::restyle() {
    const AppTheme& theme = AppTheme::current();
    TextStyle style = theme.text().bodySmall;
    style.weight = 500;
    _label->setFont(style.font(font()));
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, theme.colors().onSurfaceVariant);
    _label->setPalette(palette);
    // The icon is made in the theme's colour, so it has to be made again when the theme changes.
    _copy->setIcon(Icons::icon("copy", theme.colors().onSurfaceVariant, kCopyIconSize));
}

void LocalNameLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // Passed on after the tooltips are set, so the base class still handles this and the other
    // change events.
    QWidget::changeEvent(event);
}
