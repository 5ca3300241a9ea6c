// The whole main window as the frame lays it out: the application menu bar (inside the window on
// Linux, which grows by its height), the header in its place and the server page below it.
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/state/server/ServerState.h"
#include "contract/DaemonFiles.h"
#include "tools/screenshots/SampleLog.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QMenuBar>
#include <QVBoxLayout>

namespace {

QWidget* mainWindow(QWidget* window, ServerStatus status) {
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QMenuBar* bar = DesktopApp::createMenu(window).bar;
    column->setMenuBar(bar);
    // As the frame does: the window grows by the bar so the content keeps its size.
    window->setFixedSize(DesktopApp::kContentSize.width(),
                         DesktopApp::kContentSize.height() + bar->sizeHint().height());
    auto* page = new ServerControlPage(nullptr, nullptr);
    ServerState state(status, contract::kDefaultPort);
    page->setState(state.copyWith({.logs = sampleLog(12),
                                   .ipAddress = QString("192.168.1.20"),
                                   .macAddress = QString("A4:83:E7:2B:9C:01")}));
    page->setHeader(new AppHeader({}));
    page->setFixedSize(DesktopApp::kContentSize);
    column->addWidget(page);
    // The window keeps the focus, so the port field (first in the chain) does not open its list.
    window->setFocusPolicy(Qt::StrongFocus);
    window->setFocus();
    return nullptr;
}

std::vector<Scene> scenes() {
    const QSize size = DesktopApp::kContentSize;
    return {
        {"main-window-running", size,
         [](QWidget* w) {
             return mainWindow(w, ServerStatus::running);
         }},
        {"main-window-stopped", size,
         [](QWidget* w) {
             return mainWindow(w, ServerStatus::stopped);
         }},
    };
}

const SceneRegistry::Registration registration(scenes());

} // namespace
