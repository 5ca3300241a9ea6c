/*
 * Runs the presenter against a real CommandService and TrayService and checks what appears while a
 * power action waits. A test calls commands.request(), spins the event loop until the banner is
 * visible, then reads its texts or clicks its buttons and looks at the service. The service's
 * delay runs on a fake clock moved with clock.advance(), so 30 seconds pass without waiting. The
 * fixture's members are declared in order of need: the presenter comes last and is destroyed
 * before the commands, tray and window it was given.
 */
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/pending/BannerButton.h"
#include "app/presentation/pending/PendingActionBanner.h"
#include "app/presentation/pending/PendingActionPresenter.h"
#include "app/services/command/CommandService.h"
#include "app/services/tray/TrayService.h"
#include "foundation/locales/JsonTranslator.h"
#include "platform/SessionEvents.h"
#include "tests/support/Async.h"
#include "tests/support/FakeAlarmClock.h"
#include "tests/support/FakeStatusItem.h"
#include "tests/support/PrefixTranslator.h"
#include "tests/support/RecordingLogger.h"

#include <QFile>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using contract::PowerAction;
using halvane::test::await;
using halvane::test::FakeAlarmClock;
using halvane::test::FakeStatusItem;
using halvane::test::RecordingLogger;
using halvane::test::ScopedTranslator;
using halvane::test::spinUntil;

namespace {

// Loads a real translation table, so "de" reads translations/de.json. The checks are EXPECT
// because ASSERT needs a void function; if loading fails, a translator without a table is
// returned, not null.
std::unique_ptr<JsonTranslator> language(const QString& code) {
    QFile file(QStringLiteral(HALVANE_SOURCE_ASSETS_DIR "/translations/") + code + ".json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
    auto translator = std::make_unique<JsonTranslator>();
    const Result<TranslationTable> table = parseTranslationTable(file.readAll());
    EXPECT_TRUE(table);
    if (table)
        translator->setTable(*table, code);
    return translator;
}

// Replaces the three system actions, so a test run leaves the machine alone and can read from
// calls what was carried out, in order.
class RecordingCommands : public CommandService {
public:
    using CommandService::CommandService;

    QCoro::Task<bool> executeShutdown() override { return record("shutdown"); }
    QCoro::Task<bool> executeRestart() override { return record("restart"); }
    QCoro::Task<bool> executeSleep() override { return record("sleep"); }

    QStringList calls;

private:
    // The name is taken by value: a coroutine keeps its own copy of such a parameter, whatever the
    // caller does with the argument.
    QCoro::Task<bool> record(QString action) {
        calls.append(action);
        co_return true;
    }
};

// A window whose content starts below a bar, as on Linux, with the presenter over it.
class PendingActionPresenterTest : public testing::Test {
protected:
    // The anchor exists and the tray is initialized before the presenter receives them, and the
    // delay is fixed before a request can be made.
    void SetUp() override {
        window.setFixedSize(935, 545);
        anchor = new QWidget(&window);
        anchor->setGeometry(0, 30, 935, 515);
        commands.setDelaySource([] { return 30s; });
        await(tray.init());
        // Showing the window is part of the callback because the banner is the window's child, and
        // a child of a hidden window never reports isVisible().
        presenter = std::make_unique<PendingActionPresenter>(commands, anchor, &tray, [this] {
            ++broughtToFront;
            window.show();
        });
    }

    // Gives null if no banner came in time, so callers assert on the result before using it.
    PendingActionBanner* waitForBanner() {
        spinUntil([&] { return presenter->banner() && presenter->banner()->isVisible(); });
        return presenter->banner();
    }

    // Declared before the ScopedTranslator built on it, so it is destroyed after it.
    std::unique_ptr<JsonTranslator> english = language("en");
    ScopedTranslator inEnglish{*english};
    RecordingLogger logger;
    BinaryMessenger messenger;
    FakeAlarmClock clock;
    SessionEvents session;
    RecordingCommands commands{logger, messenger, CommandService::Options{&clock, &session}};
    FakeStatusItem statusItem;
    TrayService tray{logger, statusItem, "icon.png"};
    QWidget window;
    QWidget* anchor = nullptr;
    int broughtToFront = 0;
    std::unique_ptr<PendingActionPresenter> presenter;
};

} // namespace

TEST_F(PendingActionPresenterTest, AWaitBringsTheWindowForwardWithTheBannerAndANotification) {
    EXPECT_EQ(presenter->banner(), nullptr);
    commands.request(PowerAction::shutdown, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(broughtToFront, 1);
    // Left, top and width are the anchor's (0, 30, 935); the height is the banner's own.
    EXPECT_EQ(banner->geometry(), QRect(0, 30, 935, PendingActionBanner::kHeight));
    EXPECT_EQ(banner->titleText(), "Shutdown in 30 s");
    EXPECT_EQ(banner->detailText(), "Requested by 192.168.1.23");
    EXPECT_EQ(banner->cancelButton()->labelText(), "Cancel");
    EXPECT_EQ(banner->nowButton()->labelText(), "Now");
    ASSERT_EQ(statusItem.messages.size(), 1);
    EXPECT_EQ(statusItem.messages[0],
              std::make_pair(QString("Shutdown in 30 s"),
                             QString("Requested by 192.168.1.23. Open Halvane to cancel.")));
    EXPECT_TRUE(statusItem.messageShown);
}

TEST_F(PendingActionPresenterTest, TheBannerCountsDownByTheServicesClock) {
    commands.request(PowerAction::sleep, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    // 30 s - 2.5 s leaves 27.5 s, shown as 28: the title rounds up. After 27 s more, 0.5 s is left
    // and still reads 1.
    clock.advance(2500ms);
    presenter->refresh();
    EXPECT_EQ(banner->titleText(), "Sleep in 28 s");
    clock.advance(27s);
    presenter->refresh();
    EXPECT_EQ(banner->titleText(), "Sleep in 1 s");
}

TEST_F(PendingActionPresenterTest, CancelEndsTheWaitAndTakesBannerAndNotificationAway) {
    commands.request(PowerAction::shutdown, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    QTest::mouseClick(banner->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(commands.pendingAction(), std::nullopt);
    EXPECT_TRUE(logger.contains("[POWER] SHUTDOWN cancelled on this computer", LogLevel::info));
    EXPECT_TRUE(spinUntil([&] { return presenter->banner() == nullptr; }));
    EXPECT_FALSE(statusItem.messageShown);
    // Twice the delay: an alarm still armed after the cancel would have recorded "shutdown" by
    // now.
    clock.advance(60s);
    EXPECT_TRUE(commands.calls.isEmpty());
}

TEST_F(PendingActionPresenterTest, NowCarriesTheActionOutAtOnce) {
    commands.request(PowerAction::restart, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    QTest::mouseClick(banner->nowButton(), Qt::LeftButton);
    // The clock was not moved, so the click alone ran the action, and the one-entry list shows it
    // ran once.
    EXPECT_EQ(commands.calls, QStringList{"restart"});
    EXPECT_TRUE(spinUntil([&] { return presenter->banner() == nullptr; }));
}

TEST_F(PendingActionPresenterTest, AReplacingActionSaysSoAndComesForwardAgain) {
    commands.request(PowerAction::sleep, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    clock.advance(10s);
    commands.request(PowerAction::shutdown, "192.168.1.24 (web: Pixel 8)");
    // The banner is already visible, so waitForBanner() would not wait for the replacement; the
    // second notification marks its arrival.
    ASSERT_TRUE(spinUntil([&] { return statusItem.messages.size() == 2; }));
    EXPECT_EQ(presenter->banner(), banner);
    // A full 30 s again, not the 20 s that were left of the sleep.
    EXPECT_EQ(banner->titleText(), "Shutdown in 30 s");
    EXPECT_EQ(banner->detailText(), "Requested by 192.168.1.24 (web: Pixel 8) · Replaces sleep");
    EXPECT_EQ(broughtToFront, 2);
}

TEST_F(PendingActionPresenterTest, TheSameActionAskedAgainIsNoNews) {
    commands.request(PowerAction::sleep, "192.168.1.23");
    ASSERT_NE(waitForBanner(), nullptr);
    commands.request(PowerAction::sleep, "192.168.1.24");
    // Nothing is expected, so there is no condition to wait for; the loop runs 50 ms to let a
    // wrong reaction show itself.
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(broughtToFront, 1);
    EXPECT_EQ(statusItem.messages.size(), 1);
    EXPECT_EQ(presenter->banner()->detailText(), "Requested by 192.168.1.23");
}

TEST_F(PendingActionPresenterTest, TheBannerStaysAboveLayersOpenedAfterIt) {
    commands.request(PowerAction::shutdown, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    Overlay* layer = Overlay::showCentered(&window, new QWidget, {Overlay::dialogBarrier(), false});
    ASSERT_NE(layer, nullptr);
    // Qt keeps children() in stacking order with the topmost last, so this waits until the banner
    // is raised above the new layer.
    ASSERT_TRUE(spinUntil([&] { return window.children().last() == banner; }));
    // So a click on Cancel reaches it, not the dialog's barrier.
    const QPoint cancelCentre =
        banner->cancelButton()->mapTo(&window, banner->cancelButton()->rect().center());
    EXPECT_EQ(window.childAt(cancelCentre), banner->cancelButton());
}

TEST_F(PendingActionPresenterTest, TheBannerFollowsALanguageChange) {
    commands.request(PowerAction::restart, "192.168.1.23");
    PendingActionBanner* banner = waitForBanner();
    ASSERT_NE(banner, nullptr);
    const std::unique_ptr<JsonTranslator> german = language("de");
    {
        // Changes the language for this block only. The texts are read without refresh() or a
        // spin, so the banner must follow at once, both here and when English returns.
        ScopedTranslator inGerman(*german);
        EXPECT_EQ(banner->titleText(), "Neustart in 30 s");
        EXPECT_EQ(banner->cancelButton()->labelText(), "Abbrechen");
    }
    EXPECT_EQ(banner->titleText(), "Restart in 30 s");
}
