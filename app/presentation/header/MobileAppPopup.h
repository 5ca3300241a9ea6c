#pragma once

#include "app/presentation/header/PopupCard.h"

#include <QUrl>

class QLabel;
class SectionTitle;
class StoreButton;
class UrlOpener;

// Where to get the phone app: "Play Store" and "App Store", equally wide, each opening its
// store page through the system's handler. A store without a configured address is disabled
// and a line under the buttons says why.
class MobileAppPopup : public PopupCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    MobileAppPopup(UrlOpener* urlOpener, QUrl playStoreUrl, QUrl appStoreUrl, QWidget* parent = nullptr);

    StoreButton* playStoreButton() const { return _playStore; }
    StoreButton* appStoreButton() const { return _appStore; }
    // Shown when a store has no address; hidden otherwise.
    QLabel* notConfiguredLabel() const { return _notConfigured; }

    void openPlayStore();
    void openAppStore();

protected:
    void retranslate() override;

private:
    void openStorePage(const QUrl& page);
    void restyle();

    UrlOpener* _urlOpener;
    QUrl _playStoreUrl;
    QUrl _appStoreUrl;
    SectionTitle* _title = nullptr;
    StoreButton* _playStore = nullptr;
    StoreButton* _appStore = nullptr;
    QLabel* _notConfigured = nullptr;
};
