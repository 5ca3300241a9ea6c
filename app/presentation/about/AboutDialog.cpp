/*
 * Fills the common dialog frame with two stacked labels, the version and the licence line, and a
 * single button. The base constructor receives an empty column, and the labels go into it once
 * they exist. retranslate() then writes both texts, at construction and again on each language
 * change.
 */
#include "app/presentation/about/AboutDialog.h"

#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"

#include <QVBoxLayout>

namespace {
QWidget* makeContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return content;
}
} // namespace

AboutDialog::AboutDialog(QString version, QWidget* parent)
    : DesktopDialog("info", Text::fromLiteral(kProductName), makeContent(), Text::fromKey("update.ok"),
                    std::nullopt, parent)
    , _version(std::move(version))
    , _versionLabel(makeMessageLabel())
    , _licenceLabel(makeMessageLabel()) {
    // The cast holds because makeContent() gives the widget a QVBoxLayout; changing the layout
    // there means changing it here.
    auto* column = static_cast<QVBoxLayout*>(content()->layout());
    column->addWidget(_versionLabel);
    column->addWidget(_licenceLabel);
    QFont small = AppTheme::current().text().bodySmall.font(_licenceLabel->font());
    _licenceLabel->setFont(small);
    // Needed here: a virtual call made inside the base constructor reaches only the base's
    // version, so the labels are still empty.
    retranslate();
}

QString AboutDialog::contentText() const {
    return _versionLabel->text() + QLatin1Char('\n') + _licenceLabel->text();
}

void AboutDialog::retranslate() {
    DesktopDialog::retranslate();
    // Called once by the base before the labels exist.
    if (_versionLabel)
        _versionLabel->setText(locales::text("about.version", {{"version", _version}}));
    if (_licenceLabel)
        _licenceLabel->setText(locales::text("appMenu.copyright"));
}
