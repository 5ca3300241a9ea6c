/*
 * Shows the server page and starts the start-up checks from the first show event through a zero
 * timer. runStartupChecks calls the three in turn; the two coroutines hand control back at their
 * first real wait, so neither holds up the next. They report through signals, and after a wait
 * they touch the widget only if it still exists. The flags keep a second show or a second call
 * from repeating the work.
 */
#include "app/presentation/home/AppHome.h"

#include "app/presentation/dialogs/MigrationDialog.h"
#include "app/presentation/dialogs/TranslationErrorDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/services/settings/SettingsService.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/services/LocalizationService.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

AppHome::AppHome(ServerBloc& serverBloc, SettingsBloc& settingsBloc, HomeServices services, QWidget* parent)
    : QWidget(parent)
    , _services(std::move(services))
    , _page(new ServerControlPage(&serverBloc, &settingsBloc)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page was created without a parent; adding it to the layout makes this widget its parent
    // and so its owner.
    layout->addWidget(_page);
}

AppHome::AppHome(BlocsWrapper& blocs, HomeServices services, QWidget* parent)
    : AppHome(blocs.serverBloc(), blocs.settingsBloc(), std::move(services), parent) {}

void AppHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event again when it is hidden and shown, so the flag limits the timer
    // to the first one.
    if (_checksScheduled)
        return;
    _checksScheduled = true;
    // After the first frame: the paint of this show is queued before the timer's turn.
    QTimer::singleShot(0, this, [this] { runStartupChecks(); });
}

void AppHome::runStartupChecks() {
    if (_checksRan)
        return;
    _checksRan = true;
    // Set here too for a direct call before the first show, which then starts no timer. If the
    // call comes between the show and the timer's turn, _checksRan stops the timer's call instead.
    _checksScheduled = true;
    showTranslationErrorIfNeeded();
    // Not awaited: each runs on by itself and frees itself when it ends.
    showMigrationPopupIfNeeded();
    checkForUpdates();
}

void AppHome::showTranslationErrorIfNeeded() {
    const std::optional<QString> error =
        _services.localization ? _services.localization->loadError() : std::nullopt;
    if (error) {
        const QString report = _services.errorReport ? _services.errorReport(*error, this) : *error;
        auto* dialog = new TranslationErrorDialog(report, _services.supportEmail);
        // Opened at once and not waited for, so it lies under any later dialog.
        dialog->open(window());
    }
    Q_EMIT translationCheckDone();
}

QCoro::Task<void> AppHome::showMigrationPopupIfNeeded() {
    // The widget can be destroyed while the coroutine is suspended. The guarded pointer lives in
    // the coroutine's frame and turns null then, so it is tested after each wait, before a member
    // or signal is used.
    QPointer<AppHome> self(this);
    SettingsService* settings = _services.settings;
    if (settings && !settings->migrationPopupShown()) {
        // Stored first: quitting while the notice is open must not show it again.
        co_await settings->setMigrationPopupShown();
        if (!self)
            co_return;
        co_await (new MigrationDialog)->exec(window());
        if (!self)
            co_return;
    }
    // Also reached when there are no settings or the notice was shown before. With a notice, it
    // comes after the dialog has closed, unlike the update check, which reports as soon as its
    // dialog is open.
    Q_EMIT migrationCheckDone();
}

QCoro::Task<void> AppHome::checkForUpdates() {
    QPointer<AppHome> self(this);
    if (_updateCheckStarted)
        co_return;
    // Set before the first wait, so a second call returns at once, even while the first is
    // suspended, and emits no signal.
    _updateCheckStarted = true;
    if (_services.checkForUpdates) {
        // The copy keeps the callable, with whatever it captured, alive in the coroutine's frame
        // during the wait; the one in _services goes away with the widget.
        const auto check = _services.checkForUpdates;
        const std::optional<UpdateInfo> info = co_await check();
        if (!self)
            co_return;
        if (info && info->hasUpdate()) {
            auto* dialog = new UpdateDialog(info->currentVersion(), info->latestVersion(),
                                            _services.downloadPage, _services.urlOpener);
            dialog->open(window());
        }
    }
    Q_EMIT updateCheckDone();
}
