/*
 * Keeps the label, the value and the copyable flag as the state, and builds what is shown from
 * them. The setters store and then call refresh, which rewrites the texts, the tooltip and the
 * button's visibility together; restyle does the same for fonts and colours and runs again on a
 * theme change. showsCopyButton is the one rule for both the button's visibility and whether
 * copying does anything.
 */
#include "app/presentation/home/InfoRow.h"

#include "app/presentation/home/CopyButton.h"
#include "app/presentation/home/TransientMessage.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "foundation/theme/ThemeNotifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

InfoRow::InfoRow(QString iconName, QString label, QString value, bool copyable, QWidget* parent)
    : QWidget(parent)
    , _iconName(std::move(iconName))
    , _label(std::move(label))
    , _value(std::move(value))
    , _copyable(copyable)
    , _labelLabel(new QLabel)
    , _icon(new QLabel)
    , _valueLabel(new QLabel)
    , _copy(new CopyButton) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(4);
    _labelLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(_labelLabel);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    _icon->setFixedSize(kIconSize, kIconSize);
    line->addWidget(_icon);
    _valueLabel->setTextFormat(Qt::PlainText);
    _valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The Ignored policy keeps a long value from widening the row: the label takes the width left
    // beside the icon and the button. A value cut off by that can still be read in the tooltip.
    _valueLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(_valueLabel, 1);
    line->addWidget(_copy);
    // The inner layout belongs to no widget until now; adding it here makes this row the parent of
    // the icon, the value and the button.
    layout->addLayout(line);
    connect(_copy, &CopyButton::clicked, this, [this] { copyToClipboard(); });

    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    // Must come after the layouts are joined: refresh may call setVisible(true) on the button, and
    // a widget that still had no parent would open as a window of its own.
    refresh();
}

void InfoRow::setLabel(const QString& label) {
    _label = label;
    refresh();
}

void InfoRow::setValue(const QString& value) {
    _value = value;
    refresh();
}

void InfoRow::setCopyable(bool copyable) {
    _copyable = copyable;
    refresh();
}

bool InfoRow::showsCopyButton() const {
    return _copyable && !_value.isEmpty();
}

void InfoRow::refresh() {
    _labelLabel->setText(_label);
    _valueLabel->setText(_value.isEmpty() ? QString::fromLatin1(kEmptyValue) : _value);
    // The tooltip takes the real value rather than the "-", so an empty value has no tooltip.
    _valueLabel->setToolTip(_value);
    // Hidden rather than removed, so the line keeps its height.
    QSizePolicy policy = _copy->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    _copy->setSizePolicy(policy);
    _copy->setVisible(showsCopyButton());
}

void InfoRow::copyToClipboard() {
    // The method is public and can be called while the button is hidden; the test keeps an empty
    // value from replacing what is on the clipboard.
    if (!showsCopyButton())
        return;
    QGuiApplication::clipboard()->setText(_value);
    TransientMessage::show(this, locales::text("notices.copied", {{QStringLiteral("label"), _label}}));
}

void InfoRow::restyle() {
    const AppTheme& theme = AppTheme::current();
    const ThemeColors& colors = theme.colors();
    _labelLabel->setFont(theme.text().labelMedium.font(font()));
    QPalette labelPalette = _labelLabel->palette();
    labelPalette.setColor(QPalette::WindowText, colors.onSurfaceVariant);
    _labelLabel->setPalette(labelPalette);

    TextStyle valueStyle = theme.text().bodyMedium;
    // Changes a local copy of the style, so the theme's own bodyMedium keeps its weight.
    valueStyle.weight = 600;
    _valueLabel->setFont(valueStyle.font(font()));
    QPalette valuePalette = _valueLabel->palette();
    valuePalette.setColor(QPalette::WindowText, colors.onSurface);
    _valueLabel->setPalette(valuePalette);

    // The colour is drawn into the pixmap, so a theme change needs a new one; a palette would not
    // recolour it.
    _icon->setPixmap(Icons::pixmap(_iconName, colors.primary, kIconSize, devicePixelRatioF()));
}
