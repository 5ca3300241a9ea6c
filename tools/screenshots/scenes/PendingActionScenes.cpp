// A power action that waits out its delay: the banner across the top of the main window at its
// one (smallest) size, in English and in a long language; and the settings popup with the delay
// choice in that language, also as the standalone mode shows it.
#include "app/models/PendingPowerAction.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/DelaySection.h"
#include "app/presentation/header/PopupCard.h"
#include "app/presentation/header/PopupPlacement.h"
#include "app/presentation/header/SettingsPopup.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/pending/PendingActionBanner.h"
#include "app/state/server/ServerState.h"
#include "contract/DaemonFiles.h"
#include "tools/screenshots/SampleLog.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QMenuBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The main window as the frame lays it out, the server running, with the banner over the top of
// its content as the running application places it.
QWidget* windowWithBanner(QWidget* window, const PendingPowerAction& action, int secondsLeft) {
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QMenuBar* bar = DesktopApp::createMenu(window).bar;
    column->setMenuBar(bar);
    const int barHeight = bar->sizeHint().height();
    window->setFixedSize(DesktopApp::kContentSize.width(), DesktopApp::kContentSize.height() + barHeight);
    auto* page = new ServerControlPage(nullptr, nullptr);
    ServerState state(ServerStatus::running, contract::kDefaultPort);
    page->setState(state.copyWith({.logs = sampleLog(12),
                                   .ipAddress = QString("192.168.1.20"),
                                   .macAddress = QString("A4:83:E7:2B:9C:01")}));
    page->setHeader(new AppHeader({}));
    page->setFixedSize(DesktopApp::kContentSize);
    column->addWidget(page);
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus();

    auto* banner = new PendingActionBanner(window);
    banner->setAction(action);
    const double fraction = static_cast<double>(secondsLeft) / static_cast<double>(action.delay.count());
    banner->setTimeLeft(secondsLeft, fraction);
    banner->setGeometry(0, barHeight, DesktopApp::kContentSize.width(), PendingActionBanner::kHeight);
    banner->raise();
    return nullptr;
}

PendingPowerAction waiting(contract::PowerAction action, QString requestedBy, std::chrono::seconds delay,
                           std::optional<contract::PowerAction> replaced = std::nullopt) {
    return PendingPowerAction{action, std::move(requestedBy), delay, {}, replaced};
}

// The settings popup's card with only the delay section, as the standalone mode shows it.
QWidget* standaloneDelay(QWidget* window) {
    auto* card = new PopupCard(SettingsPopup::kWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(PopupCard::kPadding, PopupCard::kPadding, PopupCard::kPadding,
                               PopupCard::kPadding);
    column->addWidget(new DelaySection(nullptr, true));
    Overlay::showAt(window, card,
                    PopupPlacement::topLeft({840, 8, 80, 38}, SettingsPopup::kWidth, window->width()), {});
    return nullptr;
}

const SceneRegistry::Registration registration({
    {"pending-action-banner", DesktopApp::kContentSize,
     [](QWidget* w) {
         return windowWithBanner(w, waiting(contract::PowerAction::sleep, "192.168.1.23", 30s), 27);
     }},
    {"pending-action-banner-replaced-de", DesktopApp::kContentSize,
     [](QWidget* w) {
         return windowWithBanner(w,
                                 waiting(contract::PowerAction::shutdown,
                                         "192.168.100.214 (web: Pixel 8 Pro)", 60s,
                                         contract::PowerAction::restart),
                                 42);
     },
     "de"},
    {"pending-action-banner-de", DesktopApp::kContentSize,
     [](QWidget* w) {
         return windowWithBanner(w, waiting(contract::PowerAction::restart, "192.168.1.23", 10s), 8);
     },
     "de"},
    {"settings-popup-de",
     {935, 515},
     [](QWidget* w) {
         auto* column = new QVBoxLayout(w);
         column->setContentsMargins(0, 0, 0, 0);
         auto* header = new AppHeader({}, w);
         column->addWidget(header);
         column->addStretch(1);
         w->show();
         w->layout()->activate();
         header->toggleSettings();
         return nullptr;
     },
     "de"},
    {"settings-delay-standalone-de", {935, 515}, [](QWidget* w) { return standaloneDelay(w); }, "de"},
});

} // namespace
