// The window's content (menu bar, header, page and log) in each server status, with and without
// a VPN, on Wi-Fi (no MAC), without a network, with the port taken by another program, with the
// port list open and with the copy message; the computer's ".local" name under the IP.
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/LocalNameLine.h"
#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/PortSelector.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

#include <QApplication>
#include <QLineEdit>

namespace {

using sceneSteps::page;
using sceneSteps::window;

SceneWorld::Options withVpn(bool address = true) {
    return {.vpn = true, .vpnAddress = address};
}

// Types into the port field as a user who clicked it.
QWidget* typeIntoPortField(Stage& stage, ServerStatus status, const QString& text) {
    ServerControlPage* shown = page(window(stage, status, 20));
    QLineEdit* field = shown->mainCard()->infoSection()->portSelector()->field();
    stage.window.show();
    QApplication::setActiveWindow(&stage.window);
    field->setFocus(Qt::MouseFocusReason);
    field->setText(text);
    return nullptr;
}

std::vector<Scene> scenes() {
    std::vector<Scene> all;
    const std::pair<const char*, ServerStatus> statuses[] = {{"stopped", ServerStatus::stopped},
                                                             {"starting", ServerStatus::starting},
                                                             {"running", ServerStatus::running},
                                                             {"stopping", ServerStatus::stopping}};
    for (const auto& [name, status] : statuses) {
        all.push_back({.name = QString("home-%1").arg(name), .build = [status](Stage& stage) {
                           window(stage, status, 100);
                           return nullptr;
                       }});
        all.push_back(
            {.name = QString("home-%1-vpn").arg(name), .world = withVpn(), .build = [status](Stage& stage) {
                 window(stage, status, 100);
                 return nullptr;
             }});
    }
    // The error status as a user meets it: another program holds the stored port.
    all.push_back({.name = "home-error-port-in-use", .build = [](Stage& stage) {
                       window(stage, ServerStatus::error, 6);
                       return nullptr;
                   }});
    // The same while Halvane runs for another user of the computer (what the start-up's probe
    // found).
    all.push_back({.name = "home-error-port-in-use-another-user",
                   .world = {.anotherUsersCopyRuns = true},
                   .build = [](Stage& stage) {
                       window(stage, ServerStatus::error, 6);
                       return nullptr;
                   }});
    all.push_back({.name = "home-running-vpn-no-address", .world = withVpn(false), .build = [](Stage& stage) {
                       window(stage, ServerStatus::running, 3);
                       return nullptr;
                   }});
    all.push_back({.name = "home-wifi-no-mac",
                   .world = {.network = SceneWorld::Network::wifi},
                   .build = [](Stage& stage) {
                       window(stage, ServerStatus::running, 8);
                       return nullptr;
                   }});
    all.push_back({.name = "home-no-network-empty-log",
                   .world = {.network = SceneWorld::Network::none},
                   .build = [](Stage& stage) {
                       window(stage, ServerStatus::stopped, 0);
                       return nullptr;
                   }});
    all.push_back({.name = "home-port-list", .build = [](Stage& stage) {
                       return typeIntoPortField(stage, ServerStatus::running, "80");
                   }});
    all.push_back({.name = "home-port-hint", .build = [](Stage& stage) {
                       return typeIntoPortField(stage, ServerStatus::stopped, "99999");
                   }});
    all.push_back({.name = "home-copied", .world = withVpn(), .build = [](Stage& stage) {
                       ServerControlPage* shown = page(window(stage, ServerStatus::running, 20));
                       stage.window.show();
                       shown->mainCard()->infoSection()->ipRow()->copyToClipboard();
                       return nullptr;
                   }});
    // The ".local" name resolves: it stands under the IP address, with its own copy button. Where
    // the name resolves is the system's; the page is given it as the services would give it.
    const auto withLocalName = [](Stage& stage) {
        ServerControlPage* shown = page(window(stage, ServerStatus::running, 20));
        shown->setState(shown->state().copyWith({.localName = QString("studio-macbook-pro.local")}));
        stage.window.show();
        return shown;
    };
    all.push_back({.name = "home-running-local-name", .build = [withLocalName](Stage& stage) {
                       withLocalName(stage);
                       return nullptr;
                   }});
    all.push_back(
        {.name = "home-running-local-name-vpn", .world = withVpn(), .build = [withLocalName](Stage& stage) {
             withLocalName(stage);
             return nullptr;
         }});
    all.push_back(
        {.name = "home-local-name-copied",
         .build =
             [withLocalName](Stage& stage) {
                 withLocalName(stage)->mainCard()->infoSection()->localNameLine()->copyToClipboard();
                 return nullptr;
             },
         .language = "ru"});
    return all;
}

const SceneRegistry::Registration registration(scenes());

} // namespace
