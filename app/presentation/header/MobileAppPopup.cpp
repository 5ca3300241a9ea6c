/*
 * Shows one button for each of two store addresses and a line of text for an address that is
 * missing. The constructor lays out the widgets, sets what depends on the addresses, and then
 * calls restyle() and retranslate() for fonts, colours and texts. A click on either button ends in
 * openStorePage(), which hands the address to the URL opener. The addresses are set once, so the
 * enabled state and the line's visibility are decided at construction and not looked at again.
 */
#include "app/presentation/header/MobileAppPopup.h"

#include "app/presentation/header/SectionTitle.h"
#include "app/presentation/header/StoreButton.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeNotifier.h"
#include "platform/UrlOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MobileAppPopup::MobileAppPopup(UrlOpener* urlOpener, QUrl playStoreUrl, QUrl appStoreUrl, QWidget* parent)
    : PopupCard(kWidth, parent)
    , _urlOpener(urlOpener)
    , _playStoreUrl(std::move(playStoreUrl))
    , _appStoreUrl(std::move(appStoreUrl)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    _title = new SectionTitle(QStringLiteral("phone"), "header.downloadFrom", {}, this);
    column->addWidget(_title);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    _playStore = new StoreButton(QStringLiteral("android"), QStringLiteral("Play Store"), this);
    _appStore = new StoreButton(QStringLiteral("apple"), QStringLiteral("App Store"), this);
    // Equally wide whatever the labels measure.
    const int buttonWidth = (kWidth - 2 * kPadding - row->spacing()) / 2;
    _playStore->setFixedWidth(buttonWidth);
    _appStore->setFixedWidth(buttonWidth);
    row->addWidget(_playStore);
    row->addWidget(_appStore);
    column->addLayout(row);
    _playStore->setEnabled(!_playStoreUrl.isEmpty());
    _appStore->setEnabled(!_appStoreUrl.isEmpty());
    connect(_playStore, &PressableControl::clicked, this, &MobileAppPopup::openPlayStore);
    connect(_appStore, &PressableControl::clicked, this, &MobileAppPopup::openAppStore);

    _notConfigured = new QLabel(this);
    _notConfigured->setWordWrap(true);
    _notConfigured->setAlignment(Qt::AlignCenter);
    // One line serves both stores, so a single missing address is enough to show it; the tooltips
    // tell which store it is.
    _notConfigured->setVisible(_playStoreUrl.isEmpty() || _appStoreUrl.isEmpty());
    column->addWidget(_notConfigured);

    connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, this, [this] { restyle(); });
    restyle();
    // Comes last because it writes to the buttons and the label made above. The base class calls
    // it again on a language change.
    retranslate();
}

void MobileAppPopup::retranslate() {
    const QString notConfigured = locales::text("header.storeNotConfigured");
    _playStore->setToolTip(_playStoreUrl.isEmpty() ? notConfigured : locales::text("header.playStoreHint"));
    _appStore->setToolTip(_appStoreUrl.isEmpty() ? notConfigured : locales::text("header.appStoreHint"));
    _notConfigured->setText(notConfigured);
}

void MobileAppPopup::restyle() {
    const AppTheme& theme = AppTheme::current();
    _notConfigured->setFont(theme.text().bodySmall.font(font()));
    QPalette palette = _notConfigured->palette();
    palette.setColor(QPalette::WindowText, theme.colors().onSurfaceVariant);
    _notConfigured->setPalette(palette);
}

void MobileAppPopup::openPlayStore() {
    openStorePage(_playStoreUrl);
}

void MobileAppPopup::openAppStore() {
    openStorePage(_appStoreUrl);
}

// The checks are repeated here because openPlayStore() and openAppStore() are public and can be
// called without going through a button that may be disabled.
void MobileAppPopup::openStorePage(const QUrl& page) {
    // The popup stays open; a page the system cannot open is ignored.
    if (page.isEmpty() || !_urlOpener || !_urlOpener->canOpen(page))
        return;
    _urlOpener->open(page);
}
