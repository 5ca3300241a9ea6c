/*
 * Covers the dialogs the home screen opens by itself at start: the migration notice, the update
 * offer and the translation error. showHome() puts an AppHome in a window, its checks run through
 * the event loop, and the tests poll the overlay layers of that window for the dialogs they
 * expect. The update check is a fake that counts its calls, which tells a check that found nothing
 * from one that was not made. Settings, load errors and the version on offer have to be prepared
 * before showHome().
 */
#include "app/core/StartupFlags.h"
#include "app/presentation/dialogs/MigrationDialog.h"
#include "app/presentation/dialogs/TranslationErrorDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/home/AppHome.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/services/LocalizationService.h"
#include "foundation/theme/AppTheme.h"
#include "tests/app/state/StateServices.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::await;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

class AppHomeTest : public ::testing::Test, public halvane::test::StateServices {
protected:
    AppHomeTest() {
        // The start flag, the theme and the prepared answers are reached through static functions
        // and outlive a test, so what an earlier one left is replaced here.
        startup::setStartMinimized(false);
        AppTheme::apply(AppTheme::lightTheme());
        DesktopDialog::clearNextAnswers();
    }

    ~AppHomeTest() override {
        // The window goes first because the home screen in it was built on both blocs, which are
        // then closed while they still exist.
        window.reset();
        DesktopDialog::clearNextAnswers();
        await(serverBloc.close());
        await(settingsBloc.close());
    }

    HomeServices services() {
        HomeServices made;
        made.localization = &localization;
        made.settings = &settings;
        made.checkForUpdates = [this]() -> QCoro::Task<std::optional<UpdateInfo>> {
            // Counted before the answer, so a check that yields nothing counts too. An empty
            // latest gives nullopt, the failed check.
            ++updateChecks;
            co_return latest.isEmpty() ? std::nullopt
                                       : std::optional<UpdateInfo>(UpdateInfo(latest, "2.9.9"));
        };
        made.errorReport = [](const QString& error, QWidget*) {
            return "report: " + error;
        };
        return made;
    }

    AppHome* showHome() {
        window = std::make_unique<QWidget>();
        window->resize(935, 515);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* home = new AppHome(serverBloc, settingsBloc, services());
        layout->addWidget(home);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return home;
    }

    // Open dialogs of one type, in the order of the layers. A dialog already answered is left out
    // even if its layer is still listed.
    template <typename D> QList<D*> dialogs() const {
        QList<D*> found;
        for (Overlay* layer : Overlay::layers(window.get()))
            if (auto* dialog = qobject_cast<D*>(layer->content()); dialog && !dialog->isFinished())
                found.append(dialog);
        return found;
    }

    LocalizationService localization{logger, {"en", "fr"}};
    ServerBloc serverBloc{autoStart, 8081, network, settings, tcp};
    SettingsBloc settingsBloc{settings, theme};
    std::unique_ptr<QWidget> window;
    // Newer than 2.9.9 by number, though not as text, where 1 sorts before 9.
    QString latest = "2.10.0";
    int updateChecks = 0;
};

TEST_F(AppHomeTest, TheFirstStartShowsEveryDialogDueWithTheNoticeStoredFirst) {
    // Reported before the screen exists, so the screen has to pick up an error that is already
    // there.
    localization.reportLoadError("fr.json: unexpected end of data");
    AppHome* home = showHome();
    // The migration notice is open while nothing has been answered: its flag is already stored.
    ASSERT_TRUE(spinUntil([&] { return !dialogs<MigrationDialog>().isEmpty(); }));
    EXPECT_TRUE(settings.migrationPopupShown());
    ASSERT_TRUE(spinUntil([&] { return !dialogs<UpdateDialog>().isEmpty(); }));

    // Three layers at once show that no dialog waits for the answer to another.
    const QList<Overlay*> layers = Overlay::layers(window.get());
    ASSERT_EQ(layers.size(), 3);
    // The translation error, opened without delay, lies lowest.
    auto* error = qobject_cast<TranslationErrorDialog*>(layers.first()->content());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->report(), "report: fr.json: unexpected end of data");
    UpdateDialog* update = dialogs<UpdateDialog>().first();
    EXPECT_EQ(update->latestVersion(), "2.10.0");
    EXPECT_EQ(update->currentVersion(), "2.9.9");

    // The spy is in place before the answer, so the signal cannot slip by.
    QSignalSpy migrationDone(home, &AppHome::migrationCheckDone);
    dialogs<MigrationDialog>().first()->choose(DesktopDialog::Choice::primary);
    EXPECT_TRUE(spinUntil([&] { return migrationDone.count() == 1; }));
    // A second run makes no second update check: the count stays at 1.
    home->runStartupChecks();
    QCoreApplication::processEvents();
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(AppHomeTest, ALaterStartUpToDateShowsNothing) {
    await(settings.setMigrationPopupShown());
    latest = "2.9.9";
    AppHome* home = showHome();
    ASSERT_TRUE(spinUntil([&] { return home->startupChecksRan() && updateChecks == 1; }));
    // A dialog that must not appear cannot be waited for, so it gets 50 ms to show up before the
    // layers are checked.
    QTest::qWait(50);
    EXPECT_TRUE(Overlay::layers(window.get()).isEmpty());
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(AppHomeTest, AFailedCheckShowsNothingAndAGoneScreenOpensNothing) {
    latest.clear();
    AppHome* home = showHome();
    ASSERT_TRUE(spinUntil([&] { return !dialogs<MigrationDialog>().isEmpty(); }));
    // The overlay layers are looked up by window, so the notice can still be found after the
    // screen is deleted. The loop below answers it if it is there and does nothing otherwise.
    QPointer<AppHome> watched(home);
    // The screen goes while its notice is open: nothing is opened after it.
    delete home;
    EXPECT_TRUE(watched.isNull());
    for (MigrationDialog* dialog : dialogs<MigrationDialog>())
        dialog->choose(DesktopDialog::Choice::primary);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs<UpdateDialog>().isEmpty());
    EXPECT_EQ(updateChecks, 1);
}

} // namespace
