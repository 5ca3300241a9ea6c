#pragma once

#include "app/presentation/home/HomeServices.h"

#include <QCoroTask>
#include <QWidget>

class BlocsWrapper;
class ServerBloc;
class ServerControlPage;
class SettingsBloc;

// The home of the window: the server control page, and three checks run once after the first
// frame, side by side: a failed translation load (its dialog is not waited for), the one-time
// migration notice (the flag is stored before the dialog shows) and an available update (once
// per home screen; a dialog only when the latest version is newer).
class AppHome : public QWidget {
    Q_OBJECT
public:
    AppHome(ServerBloc& serverBloc, SettingsBloc& settingsBloc, HomeServices services,
            QWidget* parent = nullptr);
    AppHome(BlocsWrapper& blocs, HomeServices services, QWidget* parent = nullptr);

    ServerControlPage* page() const { return _page; }
    bool updateCheckStarted() const { return _updateCheckStarted; }
    bool startupChecksRan() const { return _checksRan; }

    // Starts the three checks without waiting for one before the next. Runs once by itself after
    // the first frame.
    void runStartupChecks();

Q_SIGNALS:
    // Each check, when it has done what it does (dialogs opened or not).
    void translationCheckDone();
    void migrationCheckDone();
    void updateCheckDone();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTranslationErrorIfNeeded();
    QCoro::Task<void> showMigrationPopupIfNeeded();
    QCoro::Task<void> checkForUpdates();

    HomeServices _services;
    ServerControlPage* _page;
    bool _updateCheckStarted = false;
    bool _checksRan = false;
    bool _checksScheduled = false;
};
