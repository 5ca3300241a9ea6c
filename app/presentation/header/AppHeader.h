#pragma once

#include "app/presentation/header/HeaderServices.h"

#include <QPointer>
#include <QWidget>

class MobileAppPopup;
class Overlay;
class PhonesDialog;
class SettingsPopup;
class WebRemoteDialog;
class ZaqTextButton;

// The bar at the top of the main column: "header.guides" opens the documentation, "phones.button"
// the Phones view, "webRemote.button" the web remote's dialog, and "header.mobileApp" and
// "header.settings" each open or close their popup. A popup floats over the window 4 below its
// button on a transparent layer that closes it when clicked elsewhere (the click goes no further).
// The settings popup is made afresh at each opening with the theme of the SettingsBloc found
// through BlocsWrapper::of(this), and sends OnChangeTheme to it.
class AppHeader : public QWidget {
    Q_OBJECT
public:
    explicit AppHeader(HeaderServices services, QWidget* parent = nullptr);
    // Closes the mobile-app popup, then the settings popup.
    ~AppHeader() override;

    void toggleSettings();
    void toggleMobileApp();
    void openDocs();
    // The Phones view over the window (one at a time); nothing without the phones service.
    void openPhones();
    // The web remote's dialog over the window (one at a time).
    void openWebRemote();

    // The open popups and their layers; null when closed.
    SettingsPopup* settingsPopup() const;
    MobileAppPopup* mobileAppPopup() const;
    Overlay* settingsLayer() const;
    Overlay* mobileAppLayer() const;

    ZaqTextButton* guidesButton() const { return _guides; }
    ZaqTextButton* mobileAppButton() const { return _mobileApp; }
    ZaqTextButton* settingsButton() const { return _settings; }
    ZaqTextButton* phonesButton() const { return _phones; }
    // The open Phones view, or null.
    PhonesDialog* phonesDialog() const;
    ZaqTextButton* webRemoteButton() const { return _webRemote; }
    // The open web remote dialog, or null.
    WebRemoteDialog* webRemoteDialog() const;

private:
    void openSettings();
    void openMobileApp();
    void closeSettings();
    void closeMobileApp();
    // Floats `popup` under `button`; null (and `popup` deleted) when the button is not shown.
    Overlay* showUnder(ZaqTextButton* button, QWidget* popup, int popupWidth);

    HeaderServices _services;
    ZaqTextButton* _guides;
    ZaqTextButton* _mobileApp;
    ZaqTextButton* _settings;
    ZaqTextButton* _phones;
    QPointer<PhonesDialog> _phonesDialog;
    ZaqTextButton* _webRemote;
    QPointer<WebRemoteDialog> _webRemoteDialog;
    QPointer<Overlay> _settingsLayer;
    QPointer<Overlay> _mobileAppLayer;
};
