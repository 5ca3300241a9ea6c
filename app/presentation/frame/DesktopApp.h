#pragma once

#include "app/models/ServerStatus.h"
#include "app/presentation/frame/FrameServices.h"
#include "app/services/update/UpdateInfo.h"
#include "foundation/theme/ThemeMode.h"

#include <QCoroTask>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AppReopenHandler;
class QAction;
class QMenuBar;
class ServerBloc;
class SettingsBloc;
class ThemeAnimation;

// The application frame around the home: the theme from the settings (animated), the title by
// mode, the window's close (hides, stops the monitor) and focus (starts it), the tray's
// server-running flag, the host's re-open, and the application menu with About and the manual
// update check. On Linux the menu bar sits inside the window, which grows by its height, and
// offers Quit.
class DesktopApp : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kContentSize{935, 515};
    static inline const QString kTitle = QStringLiteral("Halvane Desktop");
    static inline const QString kStandaloneTitle = QStringLiteral("Halvane Desktop - Standalone");

    // `home` is the TrayWrapper around the home screen; `confirmExit` is the Quit item's work.
    DesktopApp(ServerBloc& serverBloc, SettingsBloc& settingsBloc, FrameServices services, QWidget* home,
               std::function<QCoro::Task<void>()> confirmExit, QWidget* parent = nullptr);
    ~DesktopApp() override;

    QWidget* home() const { return _home; }
    // In the Linux form the bar and its items exist once the window has been shown.
    QMenuBar* menuBar() const { return _menuBar; }
    QAction* aboutAction() const { return _about; }
    QAction* checkForUpdatesAction() const { return _checkForUpdates; }
    // None outside the Linux form.
    QAction* quitAction() const { return _quit; }
    AppReopenHandler* reopenHandler() const { return _reopenHandler.get(); }
    ThemeAnimation* themeAnimation() const { return _themeAnimation; }
    bool updateDialogOpen() const { return _updateDialogOpen; }
    // The window's size: the content and, in the Linux form, the menu bar above it.
    QSize windowSize() const;

    static QString titleFor(bool standalone) { return standalone ? kStandaloneTitle : kTitle; }

    // How long the window says that settings could not be saved.
    static constexpr int kSettingsNotSavedMs = 8000;

    // The application menu. With an owner (the Linux form) the bar is the owner's child and has
    // Quit; without one it is the system's menu bar.
    struct Menu {
        QMenuBar* bar = nullptr;
        QAction* about = nullptr;
        QAction* checkForUpdates = nullptr;
        QAction* quit = nullptr;
    };
    static Menu createMenu(QWidget* owner);
    // Puts the menu's texts in the current language. Without an update source the update item
    // says that checks are not set up, and cannot be chosen.
    static void retranslateMenu(const Menu& menu, bool updatesConfigured);
    static bool menuBarInWindow();

    void onWindowClose();
    void onWindowFocus();
    QCoro::Task<void> handleManualUpdateCheck();
    void showAbout();

Q_SIGNALS:
    // The manual update check has shown its answer, or decided to show none.
    void updateCheckDone();

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupWindowPreventClose();
    void syncInitialTrayState();
    void buildMenu();
    void applyTheme(ThemeMode mode, bool animated);
    void showUpdateResult(const std::optional<UpdateInfo>& info);
    bool updatesConfigured() const;
    // Once per run, when the window is on the screen: later failures add nothing the user
    // does not know.
    void tellSettingsNotSaved();

    FrameServices _services;
    QWidget* _home;
    std::function<QCoro::Task<void>()> _confirmExit;
    QMenuBar* _menuBar = nullptr;
    QAction* _about = nullptr;
    QAction* _checkForUpdates = nullptr;
    QAction* _quit = nullptr;
    ThemeAnimation* _themeAnimation;
    std::optional<ThemeMode> _themeMode;
    ServerStatus _lastStatus;
    std::unique_ptr<AppReopenHandler> _reopenHandler;
    bool _updateDialogOpen = false;
    bool _shownOnce = false;
    bool _settingsNotSavedPending = false;
    bool _settingsNotSavedTold = false;
};
