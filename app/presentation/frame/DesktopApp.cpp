#include "app/presentation/frame/DesktopApp.h"

#include "app/core/GuardedLaunch.h"
#include "app/core/StartupFlags.h"
#include "app/generated/macos_native_api.g.h"
#include "app/presentation/about/AboutDialog.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/frame/AppReopenHandler.h"
#include "app/presentation/home/TransientMessage.h"
#include "app/services/network/NetworkInfoService.h"
#include "app/services/tray/TrayService.h"
#include "app/services/update/UpdateService.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/locales/Translate.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeAnimation.h"
#include "platform/PreferencesStore.h"
#include "platform/WindowManager.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace {

#ifdef Q_OS_MACOS
constexpr bool kMenuBarInWindow = false;
#else
constexpr bool kMenuBarInWindow = true;
#endif

} // namespace

DesktopApp::DesktopApp(ServerBloc& serverBloc, SettingsBloc& settingsBloc, FrameServices services,
                       QWidget* home, std::function<QCoro::Task<void>()> confirmExit, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _home(home)
    , _themeAnimation(new ThemeAnimation(this))
    , _lastStatus(serverBloc.state().status()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The bar inside the window measures its texts when it is made, and that loads the fonts: a
    // hidden start goes without it until the window is first shown. The system's menu bar is
    // there from the start.
    _confirmExit = std::move(confirmExit);
    if (!kMenuBarInWindow)
        buildMenu();
    if (_home) {
        _home->setFixedSize(kContentSize);
        layout->addWidget(_home);
    }

    applyTheme(settingsBloc.state().themeMode(), false);
    // The stored theme arrives with the loaded settings and is shown at once; only a change after
    // that is animated.
    connect(&settingsBloc, &SettingsBloc::stateChanged, this,
            [this, loaded = !settingsBloc.state().isLoading()](const SettingsState& state) mutable {
                applyTheme(state.themeMode(), loaded);
                loaded = loaded || !state.isLoading();
            });
    _services.windowManager->setTitle(titleFor(_services.isStandalone()));
    // With the bar inside, the window grows by its height when it is first shown.
    if (!kMenuBarInWindow)
        _services.windowManager->setFixedSize(windowSize());

    // The window listener, the close interception, the tray's flag, the re-open handler.
    connect(_services.windowManager, &WindowManager::closeRequested, this, &DesktopApp::onWindowClose);
    connect(_services.windowManager, &WindowManager::focusGained, this, &DesktopApp::onWindowFocus);
    setupWindowPreventClose();
    syncInitialTrayState();
    _reopenHandler = std::make_unique<AppReopenHandler>(*_services.network, *_services.windowManager);
    AppReopenApi::setUp(*_services.messenger, _reopenHandler.get());

    if (_services.preferences)
        connect(_services.preferences, &PreferencesStore::writeFailed, this, [this] {
            _settingsNotSavedPending = true;
            tellSettingsNotSaved();
        });

    // Only a change of status reaches the tray.
    connect(&serverBloc, &ServerBloc::stateChanged, this, [this](const ServerState& state) {
        if (state.status() == _lastStatus)
            return;
        _lastStatus = state.status();
        _services.tray->setServerRunning(_lastStatus == ServerStatus::running);
    });
}

DesktopApp::~DesktopApp() {
    AppReopenApi::setUp(*_services.messenger, nullptr);
    if (_services.windowManager)
        disconnect(_services.windowManager, nullptr, this, nullptr);
    // A bar of the system's own menu has no parent to take it along.
    if (_menuBar && !_menuBar->parent())
        delete _menuBar;
}

QSize DesktopApp::windowSize() const {
    QSize size = kContentSize;
    if (kMenuBarInWindow && _menuBar)
        size.rheight() += _menuBar->sizeHint().height();
    return size;
}

void DesktopApp::setupWindowPreventClose() {
    _services.windowManager->setPreventClose(true);
}

void DesktopApp::syncInitialTrayState() {
    _services.tray->setServerRunning(_lastStatus == ServerStatus::running);
}

bool DesktopApp::menuBarInWindow() {
    return kMenuBarInWindow;
}

DesktopApp::Menu DesktopApp::createMenu(QWidget* owner) {
    Menu made;
    made.bar = new QMenuBar(owner);
    QMenu* menu = made.bar->addMenu(kTitle);
    made.about = menu->addAction(QString());
    made.about->setMenuRole(QAction::AboutRole);
    made.checkForUpdates = menu->addAction(QString());
    made.checkForUpdates->setMenuRole(QAction::NoRole);
    if (owner) {
        // A desktop without a tray still needs a way out.
        menu->addSeparator();
        made.quit = menu->addAction(QString());
        made.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        made.quit->setShortcutContext(Qt::ApplicationShortcut);
    }
    retranslateMenu(made, true);
    return made;
}

void DesktopApp::retranslateMenu(const Menu& menu, bool updatesConfigured) {
    menu.about->setText(locales::text("appMenu.about", {{QStringLiteral("name"), kTitle}}));
    menu.checkForUpdates->setText(
        locales::text(updatesConfigured ? "appMenu.checkForUpdates" : "appMenu.updatesNotSetUp"));
    menu.checkForUpdates->setEnabled(updatesConfigured);
    if (menu.quit)
        menu.quit->setText(locales::text("appMenu.quit"));
}

bool DesktopApp::updatesConfigured() const {
    // Without an update service at all (pictures, tests) the check reports no updates.
    return !_services.updates || _services.updates->isConfigured();
}

void DesktopApp::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && _menuBar)
        retranslateMenu({_menuBar, _about, _checkForUpdates, _quit}, updatesConfigured());
    QWidget::changeEvent(event);
}

void DesktopApp::buildMenu() {
    const Menu menu = createMenu(kMenuBarInWindow ? this : nullptr);
    _menuBar = menu.bar;
    _about = menu.about;
    _checkForUpdates = menu.checkForUpdates;
    _quit = menu.quit;
    retranslateMenu(menu, updatesConfigured());
    connect(_about, &QAction::triggered, this, &DesktopApp::showAbout);
    connect(_checkForUpdates, &QAction::triggered, this,
            [this] { launchGuarded(handleManualUpdateCheck()); });
    if (_quit) {
        connect(_quit, &QAction::triggered, this, [this] {
            if (_confirmExit)
                launchGuarded(_confirmExit());
        });
        static_cast<QVBoxLayout*>(layout())->setMenuBar(_menuBar);
    }
}

void DesktopApp::applyTheme(ThemeMode mode, bool animated) {
    if (_themeMode == mode)
        return;
    _themeMode = mode;
    if (animated)
        _themeAnimation->animateTo(AppTheme::forMode(mode));
    else
        AppTheme::apply(AppTheme::forMode(mode));
}

bool DesktopApp::event(QEvent* event) {
    // The bar inside the window takes the theme's font after it is made; the window keeps its
    // content's size by following the bar's height.
    if (event->type() == QEvent::LayoutRequest && kMenuBarInWindow && _menuBar &&
        _services.windowManager->size() != windowSize())
        _services.windowManager->setFixedSize(windowSize());
    return QWidget::event(event);
}

void DesktopApp::showEvent(QShowEvent* event) {
    // Before the window itself is shown: it appears with the bar, and grown by its height.
    if (!_menuBar) {
        buildMenu();
        _menuBar->show();
        layout()->activate();
        _services.windowManager->setFixedSize(windowSize());
    }
    QWidget::showEvent(event);
    // A minimised start left the monitor off; the window's first showing starts it, whichever
    // way it came up.
    if (!_shownOnce && startup::startMinimized())
        _services.network->startMonitoring();
    _shownOnce = true;
    tellSettingsNotSaved();
}

void DesktopApp::tellSettingsNotSaved() {
    if (!_settingsNotSavedPending || _settingsNotSavedTold || !isVisible())
        return;
    _settingsNotSavedTold = true;
    TransientMessage::show(this, locales::text("notices.settingsNotSaved"), kSettingsNotSavedMs);
}

void DesktopApp::onWindowClose() {
    // The process, the tray and the server keep running.
    _services.network->stopMonitoring();
    _services.windowManager->hide();
    AppLifecycleApi lifecycle(*_services.messenger);
    launchGuarded(lifecycle.hideFromDock());
}

void DesktopApp::onWindowFocus() {
    if (!_services.windowManager->isVisible())
        return;
    _services.network->startMonitoring();
    AppLifecycleApi lifecycle(*_services.messenger);
    launchGuarded(lifecycle.showInDock());
}

void DesktopApp::showAbout() {
    if (!parentWidget())
        return;
    (new AboutDialog(_services.version))->open(window());
}

QCoro::Task<void> DesktopApp::handleManualUpdateCheck() {
    // Without an update source there is no result to claim.
    if (_updateDialogOpen || !updatesConfigured())
        co_return;
    QPointer<DesktopApp> self(this);
    std::optional<UpdateInfo> info;
    if (UpdateService* updates = _services.updates)
        info = co_await updates->checkForUpdates();
    if (!self)
        co_return;
    showUpdateResult(info);
    Q_EMIT updateCheckDone();
}

void DesktopApp::showUpdateResult(const std::optional<UpdateInfo>& info) {
    // No screen to show it on; or a check started before the first answer came opens no second.
    if (!parentWidget() || _updateDialogOpen)
        return;
    DesktopDialog* dialog = nullptr;
    if (!info || !info->hasUpdate())
        dialog = new NoUpdatesDialog(info ? info->currentVersion() : _services.version);
    else
        dialog = new UpdateDialog(info->currentVersion(), info->latestVersion(), _services.downloadPage,
                                  _services.urlOpener);
    _updateDialogOpen = true;
    connect(dialog, &DesktopDialog::finished, this, [this] { _updateDialogOpen = false; });
    dialog->open(window());
}
