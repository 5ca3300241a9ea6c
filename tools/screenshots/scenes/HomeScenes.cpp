// The main window's page in each server status, with and without a VPN, with a long log; and
// the port list open, the copy message, and no network; the computer's ".local" name under the IP.
#include "app/core/StartupFlags.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/LocalNameLine.h"
#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/PortSelector.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "app/presentation/home/VpnInfoCard.h"
#include "app/state/server/ServerState.h"
#include "contract/DaemonFiles.h"
#include "tools/screenshots/SampleLog.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

namespace {

ServerState homeState(ServerStatus status, VpnInfo vpn, int logEntries, bool network = true) {
    ServerState state(status, contract::kDefaultPort);
    state = state.copyWith({.logs = sampleLog(logEntries), .vpnInfo = vpn});
    if (network)
        state = state.copyWith(
            {.ipAddress = QString("192.168.1.20"), .macAddress = QString("A4:83:E7:2B:9C:01")});
    return state;
}

const VpnInfo kVpnWithAddress(true, QString("utun4"), QString("WireGuard"), QString("10.8.0.2"));
const VpnInfo kVpnWithoutAddress(true, QString("tun0"), QString("OpenVPN"), std::nullopt);

ServerControlPage* page(QWidget* window, const ServerState& state) {
    auto* layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* made = new ServerControlPage(nullptr, nullptr);
    made->setState(state);
    layout->addWidget(made);
    return made;
}

std::vector<Scene> scenes() {
    std::vector<Scene> all;
    const std::pair<const char*, ServerStatus> statuses[] = {{"stopped", ServerStatus::stopped},
                                                             {"starting", ServerStatus::starting},
                                                             {"running", ServerStatus::running},
                                                             {"stopping", ServerStatus::stopping},
                                                             {"error", ServerStatus::error}};
    for (const auto& [name, status] : statuses) {
        all.push_back({QString("home-%1").arg(name), {935, 515}, [status](QWidget* w) {
                           page(w, homeState(status, VpnInfo::none(), 100));
                           return nullptr;
                       }});
        all.push_back({QString("home-%1-vpn").arg(name), {935, 515}, [status](QWidget* w) {
                           page(w, homeState(status, kVpnWithAddress, 100));
                           return nullptr;
                       }});
    }
    all.push_back({"home-running-vpn-no-address", {935, 515}, [](QWidget* w) {
                       page(w, homeState(ServerStatus::running, kVpnWithoutAddress, 3));
                       return nullptr;
                   }});
    // The stored port held by another program: said under the field, which stays editable.
    all.push_back(
        {"home-error-port-in-use", {935, 515}, [](QWidget* w) {
             page(w, homeState(ServerStatus::error, VpnInfo::none(), 20).copyWith({.portInUse = true}));
             return nullptr;
         }});
    // The same while Halvane runs for another user of the computer.
    all.push_back(
        {"home-error-port-in-use-another-user", {935, 515}, [](QWidget* w) {
             startup::setAnotherUsersCopyRuns(true);
             page(w, homeState(ServerStatus::error, VpnInfo::none(), 20).copyWith({.portInUse = true}));
             startup::setAnotherUsersCopyRuns(false);
             return nullptr;
         }});
    all.push_back({"home-no-network-empty-log", {935, 515}, [](QWidget* w) {
                       page(w, homeState(ServerStatus::stopped, VpnInfo::none(), 0, false));
                       return nullptr;
                   }});
    all.push_back({"home-port-list", {935, 515}, [](QWidget* w) {
                       ServerControlPage* made =
                           page(w, homeState(ServerStatus::running, VpnInfo::none(), 20));
                       QLineEdit* field = made->mainCard()->infoSection()->portSelector()->field();
                       QTimer::singleShot(0, w, [w, field] {
                           QApplication::setActiveWindow(w);
                           field->setFocus(Qt::MouseFocusReason);
                           field->setText("80");
                       });
                       return nullptr;
                   }});
    all.push_back({"home-port-hint", {935, 515}, [](QWidget* w) {
                       ServerControlPage* made =
                           page(w, homeState(ServerStatus::stopped, VpnInfo::none(), 20));
                       QLineEdit* field = made->mainCard()->infoSection()->portSelector()->field();
                       QTimer::singleShot(0, w, [w, field] {
                           QApplication::setActiveWindow(w);
                           field->setFocus(Qt::MouseFocusReason);
                           field->setText("99999");
                       });
                       return nullptr;
                   }});
    all.push_back({"home-copied", {935, 515}, [](QWidget* w) {
                       ServerControlPage* made =
                           page(w, homeState(ServerStatus::running, kVpnWithAddress, 20));
                       InfoRow* row = made->mainCard()->infoSection()->ipRow();
                       QTimer::singleShot(0, row, [row] { row->copyToClipboard(); });
                       return nullptr;
                   }});
    // The ".local" name resolves: it stands under the IP address, with its own copy button.
    const ServerState withLocalName = homeState(ServerStatus::running, VpnInfo::none(), 20)
                                          .copyWith({.localName = QString("studio-macbook-pro.local")});
    all.push_back({"home-running-local-name", {935, 515}, [withLocalName](QWidget* w) {
                       page(w, withLocalName);
                       return nullptr;
                   }});
    all.push_back({"home-running-local-name-vpn", {935, 515}, [withLocalName](QWidget* w) {
                       page(w, withLocalName.copyWith({.vpnInfo = kVpnWithAddress}));
                       return nullptr;
                   }});
    all.push_back({"home-local-name-copied",
                   {935, 515},
                   [withLocalName](QWidget* w) {
                       ServerControlPage* made = page(w, withLocalName);
                       LocalNameLine* line = made->mainCard()->infoSection()->localNameLine();
                       QTimer::singleShot(0, line, [line] { line->copyToClipboard(); });
                       return nullptr;
                   },
                   "ru"});
    return all;
}

const SceneRegistry::Registration registration(scenes());

} // namespace
