/*
 * Gives header tests real services over a temporary directory and a window to click in.
 * HeaderWorld lays out a bundle with or without the standalone files, builds the services in the
 * order they depend on each other and lends them out through services(). HeaderWindow builds an
 * AppHeader from those and sends clicks to whichever widget is on top at a point. GatedLoginItem
 * holds add and remove back until released, so a test can look at the header while a call is
 * pending. The world has to outlive the window, because the header gets plain pointers into it.
 */
#pragma once

#include "app/core/AppModeService.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/HeaderServices.h"
#include "app/presentation/header/PopupCard.h"
#include "app/services/autostart/AutoStartService.h"
#include "app/services/autostart/GuiLoginItem.h"
#include "app/services/standalone/SystemdServiceManager.h"
#include "foundation/locales/AppLocales.h"
#include "foundation/locales/LocalizationFacility.h"
#include "foundation/locales/SafeAssetLoader.h"
#include "foundation/services/LocalizationService.h"
#include "platform/AssetLocator.h"
#include "platform/BinaryMessenger.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"
#include "tests/support/Async.h"
#include "tests/support/FakeSystemPrograms.h"
#include "tests/support/FakeUrlOpener.h"
#include "tests/support/RecordingLogger.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace halvane::test {

// A login item whose add and remove wait until the test releases them, then answer `succeeds`;
// `present` follows a successful call.
class GatedLoginItem : public GuiLoginItem {
public:
    QCoro::Task<bool> exists() override { co_return present; }
    QCoro::Task<Result<bool>> add() override {
        co_await waitForRelease();
        // Read after the wait, so a test can still choose the outcome while the call is pending. A
        // refused add is a Result holding false, whereas a refused remove is a Failure.
        if (succeeds)
            present = true;
        co_return succeeds;
    }
    QCoro::Task<Result<void>> remove() override {
        co_await waitForRelease();
        if (!succeeds)
            co_return Failure{"refused"};
        present = false;
        co_return {};
    }
    // Lets every call started so far finish.
    void release() { released = calls; }

    bool present = false;
    bool succeeds = true;
    // calls numbers the calls to add and remove, released is the highest number let through. With
    // two calls pending, release() sets released to 2 and frees both; a third call gets ticket 3
    // and waits for the next release().
    int calls = 0;
    int released = 0;

private:
    // QCoro tasks start running when called, so the ticket is taken at once and calls is up to
    // date before the caller awaits anything. The wait is a poll every 2 ms and needs a running
    // event loop.
    QCoro::Task<void> waitForRelease() {
        const int ticket = ++calls;
        while (released < ticket)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    }
};

// The header's services over a temporary bundle: standalone or embedded, the real auto-start and
// localization with the source tree's translations, a fake URL opener.
class HeaderWorld {
public:
    explicit HeaderWorld(bool standalone) {
        const QString contents = root.filePath("Halvane Desktop.app/Contents");
        executable = contents + "/MacOS/Halvane Desktop";
        QStringList files{executable};
        // Only the standalone bundle has the mode file and the server program; the embedded one is
        // the executable alone. All of them are created empty.
        if (standalone)
            files << contents + "/Resources/standalone.mode" << contents + "/Resources/server/Halvane Server";
        for (const QString& file : files) {
            QDir().mkpath(QFileInfo(file).path());
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        }
        // The bundle is on disk before the mode service is given its path, and init() has finished
        // before the auto-start service is built on it.
        appMode = std::make_unique<AppModeService>(logger, executable);
        await(appMode->init());
        autoStart = std::make_unique<AutoStartService>(
            logger, *appMode, preferences, messenger, serviceManager, loginItem, runner,
            AutoStartService::Options{executable, root.filePath("home"), root.filePath("tmp")});
        // The loader starts from the parent of the assets directory because the translations path
        // below already begins with assets/: /src/assets gives /src, and the files are looked up
        // in /src/assets/translations.
        loader = std::make_unique<SafeAssetLoader>(
            AssetLocator(QFileInfo(QStringLiteral(HALVANE_SOURCE_ASSETS_DIR)).path()), localizationService);
        // The last argument answers a fixed locale, so the language chosen does not depend on the
        // machine running the tests.
        localization = std::make_unique<LocalizationFacility>(
            preferences, *loader, AppLocales::locales(), QStringLiteral("en"),
            QStringLiteral("assets/translations"), [] { return QStringLiteral("en_US.UTF-8"); });
        // The loader is built on localizationService and the facility on the loader, so this link
        // back can only be made once all three exist. It is in place before any translation is
        // loaded by ensureInitialized().
        localizationService.setFacility(localization.get());
        await(localization->ensureInitialized());
    }

    // A test may have switched the language. The body runs before any member is destroyed, so the
    // facility can still use its loader and preferences here.
    ~HeaderWorld() { localization->setLocale(QStringLiteral("en")); }

    HeaderServices services() {
        HeaderServices services;
        services.autoStart = autoStart.get();
        services.appMode = appMode.get();
        services.localization = localization.get();
        services.urlOpener = &urlOpener;
        services.playStoreUrl = QUrl("https://play.example.test/store/apps/halvane");
        services.appStoreUrl = QUrl("https://apps.example.test/app/halvane");
        return services;
    }

    // Members are destroyed from the bottom up, so localization goes before the loader and
    // autoStart before the app mode, runner and login item it was given. A new member belongs
    // below whatever it refers to.
    QTemporaryDir root;
    QString executable;
    RecordingLogger logger;
    QtPreferencesStore preferences{root.filePath("preferences.ini")};
    BinaryMessenger messenger;
    FakeSystemPrograms fakes;
    SystemdServiceManager serviceManager{root.filePath("system"), fakes.programs()};
    GatedLoginItem loginItem;
    QtProcessRunner runner;
    FakeUrlOpener urlOpener;
    LocalizationService localizationService{logger, AppLocales::locales()};
    std::unique_ptr<AppModeService> appMode;
    std::unique_ptr<AutoStartService> autoStart;
    std::unique_ptr<SafeAssetLoader> loader;
    std::unique_ptr<LocalizationFacility> localization;
};

// A window of the given size with the header across its top, shown offscreen.
struct HeaderWindow {
    HeaderWindow(HeaderServices services, QSize size = {935, 515}) {
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        header = new AppHeader(std::move(services), &window);
        column->addWidget(header);
        column->addStretch(1);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // A real click at `pos` (window coordinates) on whatever is drawn there.
    void clickAt(QPoint pos) {
        // childAt gives the topmost child at the point, so a widget covered by a popup does not
        // get the click; the popup does. Bare window area gives null and the window itself is
        // clicked.
        QWidget* target = window.childAt(pos);
        if (!target)
            target = &window;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, pos));
        // Handles what the click has posted before the test looks at the result.
        QCoreApplication::processEvents();
    }
    // A click on `widget`, scrolled into view first when its popup scrolls, as a user would.
    void click(QWidget* widget) {
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto* card = qobject_cast<PopupCard*>(up)) {
                // mapTo gives the place as scrolled now, and the offset turns it into a place in
                // the card's content: a widget seen at y 20 in a card scrolled by 100 lies at 120.
                const int top = widget->mapTo(card, QPoint(0, 0)).y() + card->scrollOffset();
                card->ensureVisible(top, top + widget->height());
            }
        // The position is worked out again here, since scrolling may have moved the widget.
        clickAt(widget->mapTo(&window, widget->rect().center()));
    }

    QWidget window;
    AppHeader* header = nullptr;
};

} // namespace halvane::test
