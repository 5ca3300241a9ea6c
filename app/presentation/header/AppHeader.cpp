/*
 * Lays out the header's buttons and manages what they open over the window. Popups go through
 * showUnder, which places them in an Overlay layer; the dialogs open themselves on the window.
 * QPointers track each of them, so one that is deleted elsewhere simply reads as null. The two
 * dialogs close both popups before they open, and each exists at most once.
 */
#include "app/presentation/header/AppHeader.h"

#include "app/core/AppModeService.h"
#include "app/core/GuardedLaunch.h"
#include "app/presentation/dialogs/GuideNotOpenedDialog.h"
#include "app/presentation/header/MobileAppPopup.h"
#include "app/presentation/header/PopupPlacement.h"
#include "app/presentation/header/SettingsPopup.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/phones/PhonesDialog.h"
#include "app/presentation/webremote/WebRemoteDialog.h"
#include "app/services/docs/DocsService.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/locales/LocalizationFacility.h"

#include <QHBoxLayout>
#include <QPointer>

namespace {
// A layer closed by an outside click lingers until deleted later; it counts as closed at once.
bool isOpen(const QPointer<Overlay>& layer) {
    return layer && !layer->isClosing();
}
} // namespace

AppHeader::AppHeader(HeaderServices services, QWidget* parent)
    : QWidget(parent)
    , _services(std::move(services))
    , _guides(new ZaqTextButton("header.guides", this))
    , _mobileApp(new ZaqTextButton("header.mobileApp", this))
    , _settings(new ZaqTextButton("header.settings", this))
    , _phones(new ZaqTextButton("phones.button", this))
    , _webRemote(new ZaqTextButton("webRemote.button", this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    // The stretch comes first and takes the spare width, which pushes the buttons to the right
    // edge.
    row->addStretch(1);
    row->addWidget(_guides);
    row->addWidget(_phones);
    row->addWidget(_webRemote);
    row->addWidget(_mobileApp);
    row->addWidget(_settings);
    for (ZaqTextButton* button : {_guides, _phones, _webRemote, _mobileApp, _settings})
        button->setCursor(Qt::PointingHandCursor);
    connect(_phones, &PressableControl::clicked, this, &AppHeader::openPhones);
    connect(_webRemote, &PressableControl::clicked, this, &AppHeader::openWebRemote);
    connect(_guides, &PressableControl::clicked, this, &AppHeader::openDocs);
    connect(_mobileApp, &PressableControl::clicked, this, &AppHeader::toggleMobileApp);
    connect(_settings, &PressableControl::clicked, this, &AppHeader::toggleSettings);
}

AppHeader::~AppHeader() {
    // The popups and dialogs sit on the window and not inside the header, so they are closed here
    // explicitly rather than left behind without it.
    closeMobileApp();
    closeSettings();
    if (_phonesDialog)
        _phonesDialog->close();
    if (_webRemoteDialog)
        _webRemoteDialog->close();
}

PhonesDialog* AppHeader::phonesDialog() const {
    return _phonesDialog.data();
}

void AppHeader::openPhones() {
    // The pointer turns null once the dialog is deleted, so until then a second click changes
    // nothing.
    if (!_services.phones || _phonesDialog)
        return;
    closeMobileApp();
    closeSettings();
    // Without an AppModeService the dialog is told that the mode is not standalone.
    const bool standalone = _services.appMode && _services.appMode->isStandalone();
    _phonesDialog = new PhonesDialog(_services.phones, standalone);
    // A dialog that could not open is deleted at once. That also nulls the QPointer, so the next
    // click can try again.
    if (!_phonesDialog->open(window()))
        delete _phonesDialog.data();
}

SettingsPopup* AppHeader::settingsPopup() const {
    // The popup is reached through its layer's content, so there is no second pointer to keep in
    // step with the layer.
    return isOpen(_settingsLayer) ? qobject_cast<SettingsPopup*>(_settingsLayer->content()) : nullptr;
}

MobileAppPopup* AppHeader::mobileAppPopup() const {
    return isOpen(_mobileAppLayer) ? qobject_cast<MobileAppPopup*>(_mobileAppLayer->content()) : nullptr;
}

Overlay* AppHeader::settingsLayer() const {
    return isOpen(_settingsLayer) ? _settingsLayer.data() : nullptr;
}

Overlay* AppHeader::mobileAppLayer() const {
    return isOpen(_mobileAppLayer) ? _mobileAppLayer.data() : nullptr;
}

void AppHeader::toggleSettings() {
    // Asks isOpen rather than the bare pointer: a layer that is still closing counts as closed,
    // and this call opens a fresh one.
    if (isOpen(_settingsLayer))
        closeSettings();
    else
        openSettings();
}

void AppHeader::toggleMobileApp() {
    if (isOpen(_mobileAppLayer))
        closeMobileApp();
    else
        openMobileApp();
}

void AppHeader::openDocs() {
    DocsService* docs = _services.docs;
    if (!docs)
        return;
    const QString locale = _services.localization ? _services.localization->locale() : QString();
    // With no localization, or an empty locale, the guides open in English.
    const QString language =
        locale.isEmpty() ? QStringLiteral("en") : LocalizationFacility::languageCode(locale);
    // The service and the language are captured by value and the header through a QPointer, since
    // the header may be destroyed while the documentation is opening.
    launchGuarded([docs, language, self = QPointer<AppHeader>(this)]() -> QCoro::Task<void> {
        const Result<void> opened = co_await docs->openDocs(language);
        // Where nothing opens it, the user gets its place to open it by hand.
        if (!opened && self && self->window())
            (new GuideNotOpenedDialog(opened.reason()))->open(self->window());
    });
}

WebRemoteDialog* AppHeader::webRemoteDialog() const {
    return _webRemoteDialog.data();
}

void AppHeader::openWebRemote() {
    if (!_services.webRemote || _webRemoteDialog)
        return;
    closeMobileApp();
    closeSettings();
    // Stays null when the header is not inside a BlocsWrapper; the dialog is created either way.
    ServerBloc* serverBloc = nullptr;
    if (BlocsWrapper* blocs = BlocsWrapper::of(this))
        serverBloc = &blocs->serverBloc();
    _webRemoteDialog = new WebRemoteDialog(_services.webRemote, serverBloc);
    if (!_webRemoteDialog->open(window()))
        delete _webRemoteDialog.data();
}

// Takes over the popup in every case: it either ends up in a layer or is deleted here, so callers
// need not clean up after a null result.
Overlay* AppHeader::showUnder(ZaqTextButton* button, QWidget* popup, int popupWidth) {
    QWidget* window = this->window();
    // isVisible is also false when a parent is hidden, so nothing floats over a window that isn't
    // showing its header.
    if (!button->isVisible() || !window) {
        delete popup;
        return nullptr;
    }
    // The button's place is translated into window coordinates, the ones in which the popup is
    // placed and its height limited.
    const QRect buttonRect(button->mapTo(window, QPoint(0, 0)), button->size());
    const QPoint topLeft = PopupPlacement::topLeft(buttonRect, popupWidth, window->width());
    // A popup taller than the room under its button scrolls rather than run off the window.
    popup->setMaximumHeight(window->height() - topLeft.y() - PopupPlacement::kWindowMargin);
    Overlay::Options options;
    options.barrierColor = Qt::transparent;
    options.dismissOnOutsideClick = true;
    Overlay* layer = Overlay::showAt(window, popup, topLeft, options);
    if (!layer)
        delete popup;
    return layer;
}

void AppHeader::openSettings() {
    // These defaults hold without a BlocsWrapper: the system theme is shown, and the empty
    // callback leaves a choice without effect on any bloc.
    ThemeMode mode = ThemeMode::system;
    SettingsPopup::ThemeCallback onThemeChosen;
    if (BlocsWrapper* blocs = BlocsWrapper::of(this)) {
        SettingsBloc& bloc = blocs->settingsBloc();
        mode = bloc.state().themeMode();
        // The callback lives in the popup and holds the bloc weakly, so a choice made after the
        // bloc has gone is dropped.
        onThemeChosen = [bloc = QPointer<SettingsBloc>(&bloc)](ThemeMode chosen) {
            if (bloc)
                bloc->add(OnChangeTheme(chosen));
        };
    }
    _settingsLayer = showUnder(_settings, new SettingsPopup(_services, mode, std::move(onThemeChosen)),
                               SettingsPopup::kWidth);
}

void AppHeader::openMobileApp() {
    _mobileAppLayer = showUnder(
        _mobileApp, new MobileAppPopup(_services.urlOpener, _services.playStoreUrl, _services.appStoreUrl),
        MobileAppPopup::kWidth);
}

// Forgets the layer as soon as it is dismissed, even if its deletion comes later. With nothing
// open it does nothing, so callers needn't check first.
void AppHeader::closeSettings() {
    if (Overlay* layer = _settingsLayer.data())
        layer->dismiss();
    _settingsLayer.clear();
}

void AppHeader::closeMobileApp() {
    if (Overlay* layer = _mobileAppLayer.data())
        layer->dismiss();
    _mobileAppLayer.clear();
}
