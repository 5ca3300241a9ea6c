// Who controls this computer: the Phones view (with the switch off, on with a mixed list, empty,
// and as the standalone mode shows it, also in a long language), and the notice in the bottom
// right corner of the main window after a phone that is not allowed asked to shut the computer down.
#include "app/models/SeenPhone.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/phones/PhonesDialog.h"
#include "app/presentation/phones/RefusalNotice.h"
#include "app/state/server/ServerState.h"
#include "contract/DaemonFiles.h"
#include "contract/LogLines.h"
#include "tools/screenshots/SampleLog.h"
#include "tools/screenshots/SceneRegistry.h"
#include "tools/screenshots/SceneSteps.h"

#include <QDateTime>
#include <QMenuBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

SeenPhone::Clock::time_point at(const char* time) {
    const QDateTime local =
        QDateTime::fromString(QString::fromLatin1(time), QStringLiteral("yyyy-MM-dd HH:mm"));
    return SeenPhone::Clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

SeenPhone phone(const char* address, const char* version, const char* first, const char* last,
                const char* command, bool allowed, bool refused = false, bool known = true) {
    return SeenPhone{address, version, at(first), at(last), command, known, refused, allowed};
}

std::vector<SeenPhone> samplePhones() {
    return {
        phone("192.168.1.99", "2.1.4", "2026-03-31 08:12", "2026-03-31 08:14", "shutdown", false, true),
        phone("192.168.1.23", "2.2.0", "2026-03-02 19:50", "2026-03-31 07:58", "sleep", true),
        phone("fe80::1c2b:9aff:fe41:77d0", "2.2.0", "2026-03-20 21:03", "2026-03-30 22:41", "subscribe",
              true),
        phone("192.168.1.57", "", "2026-03-29 12:00", "2026-03-29 12:00", "status", false),
        phone("10.0.0.8", "1.9.0", "2026-03-11 09:30", "2026-03-12 10:02", "reboot-now", false, false, false),
    };
}

// Over the main window, as the header's button opens it (the standalone edition's daemon cannot
// start here: its window shows the server stopped).
QWidget* dialog(Stage& stage, bool onlyAllowed, std::vector<SeenPhone> phones, bool standalone = false) {
    sceneSteps::window(stage, standalone ? ServerStatus::stopped : ServerStatus::running, 12);
    stage.window.show();
    auto* view = new PhonesDialog(nullptr, standalone);
    view->setView({onlyAllowed, standalone, std::move(phones)});
    view->open(&stage.window);
    return nullptr;
}

// The main window as the frame lays it out, the server running, with the notice across the
// bottom of its content as the running application places it.
QWidget* windowWithNotice(QWidget* window, const QString& address, contract::PowerAction action) {
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QMenuBar* bar = DesktopApp::createMenu(window).bar;
    column->setMenuBar(bar);
    const int barHeight = bar->sizeHint().height();
    window->setFixedSize(DesktopApp::kContentSize.width(), DesktopApp::kContentSize.height() + barHeight);
    auto* page = new ServerControlPage(nullptr, nullptr);
    ServerState state(ServerStatus::running, contract::kDefaultPort);
    QList<LogEntry> logs = recentLog(10);
    const std::string ip = address.toStdString();
    for (const contract::PowerCommand& command : contract::kPowerCommands)
        if (command.action == action) {
            logs.append(LogEntry::now(QString::fromStdString(contract::deviceConnectedLine(ip, "2.1.4"))));
            logs.append(LogEntry::now(QString::fromStdString(contract::refusedLine(command, ip))));
        }
    page->setState(state.copyWith(
        {.logs = logs, .ipAddress = QString("192.168.1.20"), .macAddress = QString("A4:83:E7:2B:9C:01")}));
    page->setHeader(new AppHeader({}));
    page->setFixedSize(DesktopApp::kContentSize);
    column->addWidget(page);

    auto* notice = new RefusalNotice(window);
    notice->setRefusal(address, action);
    const int height = notice->preferredHeight();
    notice->setGeometry(DesktopApp::kContentSize.width() - RefusalNotice::kMargin - RefusalNotice::kWidth,
                        barHeight + DesktopApp::kContentSize.height() - RefusalNotice::kMargin - height,
                        RefusalNotice::kWidth, height);
    notice->raise();
    return nullptr;
}

const SceneRegistry::Registration registration({
    {.name = "phones-dialog",
     .build =
         [](Stage& stage) {
             return dialog(stage, true, samplePhones());
         }},
    {.name = "phones-dialog-off",
     .build =
         [](Stage& stage) {
             return dialog(stage, false, {samplePhones()[3]});
         }},
    {.name = "phones-dialog-empty",
     .build =
         [](Stage& stage) {
             return dialog(stage, false, {});
         }},
    {.name = "phones-dialog-standalone-de",
     .world = {.standalone = true},
     .build = [](Stage& stage) { return dialog(stage, true, samplePhones(), true); },
     .language = "de"},
    {.name = "phones-dialog-ru",
     .build = [](Stage& stage) { return dialog(stage, true, samplePhones()); },
     .language = "ru"},
    {.name = "phones-refused-notice",
     .windowSize = DesktopApp::kContentSize,
     .build =
         [](Stage& stage) {
             return windowWithNotice(&stage.window, "192.168.1.99", contract::PowerAction::shutdown);
         }},
    {.name = "phones-refused-notice-de",
     .windowSize = DesktopApp::kContentSize,
     .build =
         [](Stage& stage) {
             return windowWithNotice(&stage.window, "fe80::1c2b:9aff:fe41:77d0",
                                     contract::PowerAction::sleep);
         },
     .language = "de"},
});

} // namespace
