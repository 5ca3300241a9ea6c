// The header across the top of the window, with each popup open as a click opens it, and the
// About box.
#include "app/presentation/about/AboutDialog.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/HeaderServices.h"
#include "app/presentation/header/PopupPlacement.h"
#include "app/presentation/header/SettingsPopup.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/services/update/UpdateService.h"
#include "foundation/services/LoggerService.h"
#include "platform/HttpClient.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QVBoxLayout>

namespace {

AppHeader* mountHeader(QWidget* window, HeaderServices services = {}) {
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new AppHeader(std::move(services), window);
    column->addWidget(header);
    column->addStretch(1);
    window->show();
    window->layout()->activate();
    return header;
}

// The update service of a build whose update address is empty, living with `window`. Without
// an address it asks nothing.
class UpdatesNotSetUp : public QObject, private HttpClient {
    LoggerService _logger;

public:
    explicit UpdatesNotSetUp(QWidget* window)
        : QObject(window) {}
    UpdateService updates{_logger, *this, QUrl(), [] {
                              return QStringLiteral("2.2.0");
                          }};

private:
    QCoro::Task<HttpResponse> get(QUrl, std::chrono::milliseconds, qint64) override {
        throw HttpError("no requests in pictures");
    }
};

HeaderServices withStores() {
    HeaderServices services;
    services.playStoreUrl = QUrl("https://play.example.invalid/halvane");
    services.appStoreUrl = QUrl("https://apps.example.invalid/halvane");
    return services;
}

const SceneRegistry::Registration registration({
    {"header",
     {935, 515},
     [](QWidget* w) {
         mountHeader(w);
         return nullptr;
     }},
    {"header-settings-popup",
     {935, 515},
     [](QWidget* w) {
         mountHeader(w)->toggleSettings();
         return nullptr;
     }},
    {"header-settings-popup-dark-chosen",
     {935, 515},
     [](QWidget* w) {
         // As the header opens it when the stored theme is dark.
         mountHeader(w);
         Overlay::showAt(w, new SettingsPopup({}, ThemeMode::dark, {}),
                         PopupPlacement::topLeft({840, 8, 80, 38}, SettingsPopup::kWidth, w->width()), {});
         return nullptr;
     }},
    // A build without an update address: the row says checks are not set up.
    {"header-settings-popup-updates-not-set-up",
     {935, 515},
     [](QWidget* w) {
         HeaderServices services;
         services.updates = &(new UpdatesNotSetUp(w))->updates;
         mountHeader(w, services)->toggleSettings();
         return nullptr;
     }},
    {"header-mobile-app-popup",
     {935, 515},
     [](QWidget* w) {
         mountHeader(w, withStores())->toggleMobileApp();
         return nullptr;
     }},
    {"header-mobile-app-popup-unconfigured",
     {935, 515},
     [](QWidget* w) {
         mountHeader(w)->toggleMobileApp();
         return nullptr;
     }},
    {"dialog-about",
     {935, 515},
     [](QWidget* w) {
         (new AboutDialog("2.2.0"))->open(w);
         return nullptr;
     }},
});

} // namespace
