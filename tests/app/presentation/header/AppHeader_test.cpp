/*
 * Drives the header, its popups, dialogs and menu texts with real widgets, using fakes or a
 * loopback server in place of the bridge, the login item, the browser and the network. The usual
 * path is to build a HeaderWorld, take its services, swap one in that copy where a test needs its
 * own, and build a HeaderWindow from the result. Objects the services point to are declared before
 * the window, so they outlive it. Clicks often start work that ends in a later turn of the event
 * loop, so a test waits with spinUntil for a known state, or with settle where there is no state
 * to wait for.
 */
#include "app/presentation/about/AboutDialog.h"
#include "app/presentation/dialogs/GuideNotOpenedDialog.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/header/LanguageButton.h"
#include "app/presentation/header/MobileAppPopup.h"
#include "app/presentation/header/PopupPlacement.h"
#include "app/presentation/header/SettingsPopup.h"
#include "app/presentation/header/StoreButton.h"
#include "app/presentation/header/ThemeSegment.h"
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/header/UpdateRow.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/TransientMessage.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/services/docs/DocsService.h"
#include "app/services/update/UpdateService.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/services/RemoteConfigService.h"
#include "foundation/theme/AppTheme.h"
#include "platform/AssetLocator.h"
#include "platform/QtHttpClient.h"
#include "platform/RemoteConfigClient.h"
#include "tests/app/presentation/header/HeaderFixture.h"
#include "tests/app/state/StateServices.h"
#include "tests/support/FakeBridgePeer.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/FakeUrlOpener.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PrefixTranslator.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace halvane::test;

namespace {

// Gives a widget's rectangle in the coordinates of one of its ancestors, which need not be its
// direct parent. QWidget::geometry() would be relative to the direct parent and could not be
// compared between widgets at different depths.
QRect geometryIn(QWidget* window, QWidget* widget) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// The condition is never true, so the wait runs its full 30 ms. Used to let deferred deletions and
// late results happen before checking that something is gone or did not occur; the returned value
// has no meaning here.
void settle() {
    spinUntil([] { return false; }, std::chrono::milliseconds(30));
}

} // namespace

// Normal case: the button's centre is 400 + 80 / 2 = 440, less half the popup, 140, gives x = 300;
// y is 10 + 36 plus a gap of 4 = 50. When centring would cross a margin, the popup is moved in
// until it is 16 from that edge.
TEST(PopupPlacement, CentresUnderTheButtonAndKeeps16FromTheEdges) {
    struct Case {
        const char* name;
        QRect button;
        int popupWidth;
        int windowWidth;
        QPoint expected;
    };
    // At the right edge, centring gives 860 + 35 - 140 = 755, past the limit of 639. The third
    // case lands on its limit, 816 - 16 - 300 = 500, and must not move. In the narrow window the
    // right limit is 300 - 16 - 280 = 4, less than the left margin, so the left margin wins with
    // 16 and the popup may overrun on the right.
    for (const Case& c : {
             Case{"normal", {400, 10, 80, 36}, 280, 935, {300, 50}},
             Case{"near the right edge", {860, 10, 70, 36}, 280, 935, {935 - 16 - 280, 50}},
             Case{"exactly 16 from the right", {600, 0, 100, 30}, 300, 816, {500, 34}},
             Case{"near the left edge", {0, 10, 60, 36}, 300, 935, {16, 50}},
             Case{"narrow window", {150, 10, 80, 36}, 280, 300, {16, 50}},
         }) {
        EXPECT_EQ(PopupPlacement::topLeft(c.button, c.popupWidth, c.windowWidth), c.expected) << c.name;
    }
}

// Checks the placement on the real header, where the button's position comes from the layout and
// not from a table, at a normal window size and at sizes that leave little room.
TEST(AppHeader, PopupsSitUnderTheirButtonInsideTheWindow) {
    struct Case {
        QSize window;
        bool settings;
    };
    for (const Case& c :
         {Case{{935, 515}, true}, Case{{935, 515}, false}, Case{{420, 400}, true}, Case{{300, 400}, false}}) {
        // A new world and window for each case, so no popup or layer is carried over from the case
        // before.
        HeaderWorld world(false);
        HeaderWindow view(world.services(), c.window);
        AppHeader& header = *view.header;
        ZaqTextButton* button = c.settings ? header.settingsButton() : header.mobileAppButton();
        view.click(button);
        Overlay* layer = c.settings ? header.settingsLayer() : header.mobileAppLayer();
        ASSERT_NE(layer, nullptr);
        // The layer covers more than the popup; its content is the popup itself, whose position is
        // the one to measure.
        QWidget* popup = layer->content();
        const int width = c.settings ? SettingsPopup::kWidth : MobileAppPopup::kWidth;
        EXPECT_EQ(popup->width(), width);
        const QRect buttonRect = geometryIn(&view.window, button);
        const QRect popupRect = geometryIn(&view.window, popup);
        // Ties the header to the shared placement rule; the checks after it state the gap and
        // margins as plain numbers, so they do not depend on that function.
        EXPECT_EQ(popupRect.topLeft(), PopupPlacement::topLeft(buttonRect, width, c.window.width()));
        // QRect::bottom() is top + height - 1, so 1 is added to reach the edge below the button,
        // then the gap of 4. The same correction is made for right() further down.
        EXPECT_EQ(popupRect.top(), buttonRect.bottom() + 1 + 4);
        EXPECT_GE(popupRect.left(), 16);
        // 32 is the two margins of 16. A window narrower than the popup plus both cannot keep the
        // right margin, so there only the left one is required.
        if (c.window.width() >= width + 32) {
            EXPECT_LE(popupRect.right() + 1, c.window.width() - 16);
        }
        // The settings button is the rightmost: its popup meets the right margin exactly.
        if (c.settings && c.window.width() >= width + 32) {
            EXPECT_EQ(popupRect.right() + 1, c.window.width() - 16);
        }
    }
}

// An open popup has a barrier over the rest of the window that takes the press. One click
// therefore closes the popup and does nothing to the button beneath; a second click is needed to
// use that button.
TEST(AppHeader, AClickElsewhereOnlyClosesThePopup) {
    HeaderWorld world(false);
    HeaderWindow view(world.services());
    AppHeader& header = *view.header;
    view.click(header.settingsButton());
    ASSERT_NE(header.settingsPopup(), nullptr);

    // The mobile-app button lies under the barrier: the click closes the settings popup only.
    view.click(header.mobileAppButton());
    EXPECT_EQ(header.settingsPopup(), nullptr);
    EXPECT_EQ(header.mobileAppPopup(), nullptr);
    // The popup accessors are null as soon as the popup closes, but its layer may stay in the
    // window a little longer, so the list of layers is checked after a wait.
    settle();
    EXPECT_TRUE(Overlay::layers(&view.window).isEmpty());

    // The barrier has gone, so the same click that was swallowed before now reaches the button.
    view.click(header.mobileAppButton());
    ASSERT_NE(header.mobileAppPopup(), nullptr);
    // A click inside the popup keeps it; the button's own toggle closes it.
    view.click(header.mobileAppPopup());
    EXPECT_NE(header.mobileAppPopup(), nullptr);
    // Called directly, because a click at the button's place would land on the barrier and would
    // test that path again.
    header.toggleMobileApp();
    EXPECT_EQ(header.mobileAppPopup(), nullptr);
}

// The popup's choices live in the popup object. Closing destroys it, and the next opening builds
// another from the starting values, so nothing may keep a pointer to a popup across a toggle.
TEST(AppHeader, ANewSettingsStateAtEachOpeningAndDisposalClosesBoth) {
    HeaderWorld world(false);
    auto view = std::make_unique<HeaderWindow>(world.services());
    AppHeader& header = *view->header;
    header.toggleSettings();
    SettingsPopup* first = header.settingsPopup();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(first->themeSegment(), Qt::LeftButton, {},
                      first->themeSegment()->optionRect(ThemeMode::dark).center());
    EXPECT_EQ(first->selectedThemeMode(), ThemeMode::dark);
    // A QPointer turns null when its object is destroyed, which shows that the closed popup was
    // really deleted and not just hidden.
    QPointer<QWidget> firstGuard(first);
    header.toggleSettings();
    settle();
    EXPECT_TRUE(firstGuard.isNull());
    header.toggleSettings();
    ASSERT_NE(header.settingsPopup(), nullptr);
    // No settings state is attached to this window, so the dark choice was kept nowhere else and
    // the new popup starts from the system theme again.
    EXPECT_EQ(header.settingsPopup()->selectedThemeMode(), ThemeMode::system);

    // Both open at once (the second opened by code, as the frame could): disposal closes both,
    // the mobile-app popup first.
    header.toggleMobileApp();
    QList<Overlay*> layers = Overlay::layers(&view->window);
    // Layers are listed from the bottom up: index 0 is the settings popup, opened first, and index
    // 1 the mobile-app popup on top of it.
    ASSERT_EQ(layers.size(), 2);
    QStringList order;
    QObject::connect(layers[1], &Overlay::closed, [&] { order << "mobile"; });
    QObject::connect(layers[0], &Overlay::closed, [&] { order << "settings"; });
    // The closed signals are sent while the header is being destroyed, so the list they append to
    // is a local that is still alive. The local reference to the header is dead from here on.
    delete view->header;
    EXPECT_EQ(order, (QStringList{"mobile", "settings"}));
}

// The system theme has no option of its own in the segment, so it shows as no highlight, while the
// popup still holds it as the selected mode.
TEST(SettingsPopup, ThemeSegmentHighlightsOnlyLightOrDarkAndReportsAChoice) {
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        QList<ThemeMode> chosen;
        SettingsPopup popup({}, mode, [&](ThemeMode m) { chosen << m; });
        ThemeSegment* segment = popup.themeSegment();
        EXPECT_EQ(segment->highlightedMode(),
                  mode == ThemeMode::system ? std::nullopt : std::optional<ThemeMode>(mode));
        // Picks a mode that differs from the starting one, so that the click is a real change:
        // system and light go to dark, dark goes to light.
        const ThemeMode other = mode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark;
        QTest::mouseClick(segment, Qt::LeftButton, {}, segment->optionRect(other).center());
        EXPECT_EQ(chosen, QList<ThemeMode>{other});
        EXPECT_EQ(popup.selectedThemeMode(), other);
        EXPECT_EQ(segment->highlightedMode(), std::optional<ThemeMode>(other));
        // Checked right after the click, with no turn of the event loop between, so the animation
        // cannot have ended yet.
        EXPECT_TRUE(segment->isAnimating());
    }
}

TEST(SettingsPopup, LanguageGridThreePerRowHighlightsTheCurrentOrEnglish) {
    // Without a facility no locale matches: English.
    SettingsPopup bare({}, ThemeMode::light, {});
    // The number is fixed on purpose here: adding a language changes the grid, whose last row now
    // holds two buttons (3 + 3 + 3 + 2).
    ASSERT_EQ(bare.languageButtons().size(), 11);
    EXPECT_EQ(bare.currentLanguageKey(), "english");
    for (LanguageButton* button : bare.languageButtons())
        EXPECT_EQ(button->isCurrent(), button->language().key == "english")
            << button->language().name.toStdString();

    HeaderWorld world(false);
    HeaderWindow view(world.services());
    view.header->toggleSettings();
    SettingsPopup* popup = view.header->settingsPopup();
    ASSERT_NE(popup, nullptr);
    // A reference into the popup, valid while this popup stays open. Changing the language must
    // update these same buttons rather than build new ones, which the checks after the click rely
    // on.
    const QList<LanguageButton*>& buttons = popup->languageButtons();
    // Three per row, in table order.
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->language().locale, AppLocales::all()[i].locale);
        // i - i % 3 is the first button of the row: for i = 7 it is 6, so buttons 6, 7 and 8 must
        // share one y.
        EXPECT_EQ(buttons[i]->y(), buttons[i - i % 3]->y());
        if (i % 3) {
            EXPECT_GT(buttons[i]->x(), buttons[i - 1]->x());
        }
    }
    // An unsupported locale changes nothing; English stays highlighted.
    EXPECT_FALSE(world.localization->setLocale("xx"));
    EXPECT_TRUE(buttons[0]->isCurrent());

    // A click sets the language; the open popup redraws in it at once.
    const QString updatesBefore = popup->updateRow()->labelText();
    // Index 4 is the middle button of the second row, which is German in the table order checked
    // above.
    view.click(buttons[4]);
    EXPECT_EQ(world.localization->locale(), "de");
    EXPECT_NE(view.header->settingsPopup(), nullptr);
    EXPECT_TRUE(buttons[4]->isCurrent());
    EXPECT_FALSE(buttons[0]->isCurrent());
    EXPECT_EQ(popup->updateRow()->labelText(), "Nach Updates suchen");
    // Guards against a pass by chance: the label must have changed, not merely equal the German
    // text from the start.
    EXPECT_NE(popup->updateRow()->labelText(), updatesBefore);
}

TEST(SettingsPopup, StartupSectionInBothModesInTheLanguage) {
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "standalone" : "embedded");
        HeaderWorld world(standalone);
        FakeBridgePeer host(world.messenger);
        // The answer is set before the popup is built, because the popup may ask for the login
        // item's state while it is being made.
        host.answer(isEnabledChannel, MessageValue::list({false}));
        SettingsPopup popup(world.services(), ThemeMode::light, {});
        EXPECT_EQ(popup.isStandalone(), standalone);
        ASSERT_NE(popup.autoStartSwitch(), nullptr);
        QStringList texts;
        for (QLabel* label : popup.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Open at login"));
        world.localization->setLocale("de");
        // Lets the language change reach the labels through the event loop before their texts are
        // collected again.
        QCoreApplication::processEvents();
        texts.clear();
        for (QLabel* label : popup.findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains("Bei Anmeldung öffnen"));
    }
}

TEST(SettingsPopup, TheUpdateRowWrapsALongLabelInsteadOfCuttingIt) {
    HeaderWorld world(false);
    // Room for the whole popup, so the row shows without scrolling.
    HeaderWindow view(world.services(), {935, 800});
    // Whatever the label, all of it shows; `wraps` says whether it must take more than one line.
    const auto check = [&view](std::optional<bool> wraps) {
        view.header->toggleSettings();
        settle();
        SettingsPopup* popup = view.header->settingsPopup();
        ASSERT_NE(popup, nullptr);
        UpdateRow* row = popup->updateRow();
        // The width left to the label: an icon and a gap are taken off on both sides, so the text
        // has the same inset left and right.
        const int room = row->width() - 2 * (UpdateRow::kIconSize + UpdateRow::kGap);
        const QFontMetrics metrics(AppTheme::current().text().titleSmall.font(row->font()));
        // Qt lays the label out with word wrap in that width; the height of 1000 is only a
        // generous limit. The result is the height the text needs, which the row must offer.
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, row->labelText());
        EXPECT_LE(needed.height(), row->height());
        // Tests whether an expectation was given, not its value: check(false) also enters and
        // requires a single line, while std::nullopt skips the question.
        if (wraps) {
            EXPECT_EQ(row->height() > UpdateRow::kHeight, *wraps);
        }
        EXPECT_TRUE(popup->rect().contains(row->geometry()));
        // Closes the popup again, so that the next call's toggle opens a new one in the then
        // current language instead of closing this one.
        view.header->toggleSettings();
        settle();
    };
    for (const char* locale : {"fr", "ru", "it", "de", "hi", "zh"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(world.localization->setLocale(locale));
        // Whether these translations need a second line depends on the fonts of the machine, so
        // just the fit is checked, not the number of lines.
        check(std::nullopt);
    }
    ASSERT_TRUE(world.localization->setLocale("en"));
    check(false);
    // Declared before the object that installs it, so it is destroyed after that object and is not
    // left installed once it has gone.
    PrefixTranslator wordy("a label far too long for one line of the popup: ");
    ScopedTranslator installed(wordy);
    check(true);
}

// With content no taller than the popup there is nothing to scroll. The whole popup is built anew
// for each language, since longer labels can wrap and make the list taller.
TEST(SettingsPopup, TheWholeListFitsTheWindowWithoutScrolling) {
    HeaderWorld world(false);
    HeaderWindow view(world.services(), {935, 515});
    for (const char* locale : {"en", "fr", "ru", "it", "de", "hi", "zh"}) {
        SCOPED_TRACE(locale);
        ASSERT_TRUE(world.localization->setLocale(locale));
        view.header->toggleSettings();
        settle();
        SettingsPopup* popup = view.header->settingsPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_LE(popup->contentHeight(), popup->height());
        // The row's position is mapped into the popup's own coordinates, as the row may sit inside
        // scrolled content and its plain geometry would not tell whether it is in view.
        EXPECT_TRUE(popup->rect().contains(geometryIn(popup, popup->updateRow())));
        view.header->toggleSettings();
        settle();
    }
}

TEST(SettingsPopup, APopupTallerThanTheRoomScrollsInsteadOfRunningOffTheWindow) {
    HeaderWorld world(true);
    HeaderWindow view(world.services(), {935, 320});
    view.header->toggleSettings();
    settle();
    SettingsPopup* popup = view.header->settingsPopup();
    ASSERT_NE(popup, nullptr);
    const QRect shown = geometryIn(&view.window, popup);
    EXPECT_LE(shown.bottom(), view.window.height() - PopupPlacement::kWindowMargin);
    // A precondition for the rest: if the content fitted in this low window, the wheel would have
    // nothing to move.
    ASSERT_GT(popup->contentHeight(), popup->height());

    // The update row, last, is out of view until the wheel brings it in.
    const auto rowInView = [&] {
        return popup->rect().contains(geometryIn(popup, popup->updateRow()));
    };
    EXPECT_FALSE(rowInView());
    // At most 20 turns, so a popup that does not scroll fails the check below instead of looping
    // for ever. An angle of -120 is one notch of a common wheel, towards the user, which moves the
    // content up.
    for (int i = 0; i < 20 && !rowInView(); ++i) {
        QWheelEvent wheel(QPointF(20, 20), popup->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(popup, &wheel);
    }
    EXPECT_TRUE(rowInView());
    // The greatest possible offset is the part that does not fit: content of 500 in a popup of 300
    // would stop at 200. The last row is in view just when that end is reached.
    EXPECT_EQ(popup->scrollOffset(), popup->contentHeight() - popup->height());
    // It still opens its check.
    view.click(popup->updateRow());
    // The check may already have ended by the time this runs, so either the running check or its
    // dialog proves that the click reached the scrolled row.
    EXPECT_TRUE(popup->isCheckingForUpdates() || popup->isUpdateDialogOpen());
}

// In the embedded mode the switch is the application's login item, which the host keeps: it
// shows the entry as the host reports it when the popup opens, and changes it.
TEST(SettingsPopup, EmbeddedSwitchShowsAndChangesTheLoginItem) {
    HeaderWorld world(false);
    FakeBridgePeer host(world.messenger);
    host.answer(isEnabledChannel, MessageValue::list({false}));
    host.answer(setEnabledChannel, MessageValue::list({nullptr}));
    // The service reads "off" here, so a switch that later shows "on" can have got it only from a
    // new question to the host at opening.
    await(world.autoStart->init());
    // Made since (the first start of the server, say): the popup reads it when it opens.
    host.answer(isEnabledChannel, MessageValue::list({true}));
    HeaderWindow view(world.services());
    view.header->toggleSettings();
    SettingsPopup* popup = view.header->settingsPopup();
    ASSERT_NE(popup, nullptr);
    ToggleSwitch* toggle = popup->autoStartSwitch();
    ASSERT_NE(toggle, nullptr);
    // The host's answer comes back through the messenger, so the switch may still show the older
    // value for a moment after the popup opens.
    ASSERT_TRUE(spinUntil([&] { return toggle->isChecked(); }));

    // The host must report the new state before the click, because the entry can be read back
    // after the change; a stale "on" would turn the switch back.
    host.answer(isEnabledChannel, MessageValue::list({false}));
    view.click(toggle);
    ASSERT_TRUE(spinUntil([&] { return host.requests(setEnabledChannel).size() == 1; }));
    // The request carries the state wanted, false, and not a bare "toggle".
    EXPECT_EQ(host.requests(setEnabledChannel)[0], MessageValue::list({false}));
    ASSERT_TRUE(spinUntil([&] { return !toggle->isChecked(); }));
    EXPECT_FALSE(world.autoStart->opensAtLogin());
}

// The switch is not moved by the click. It shows what the service holds once the call is over, so
// a failed change leaves it where it was without any step back.
TEST(SettingsPopup, SwitchKeepsItsPositionWhileTheCallRunsThenShowsTheServicesState) {
    struct Case {
        const char* name;
        bool succeeds;
        bool expected;
    };
    for (const Case& c : {Case{"success", true, true}, Case{"failure", false, false}}) {
        HeaderWorld world(true);
        world.loginItem.succeeds = c.succeeds;
        HeaderWindow view(world.services());
        view.header->toggleSettings();
        SettingsPopup* popup = view.header->settingsPopup();
        ASSERT_NE(popup, nullptr);
        ToggleSwitch* toggle = popup->autoStartSwitch();
        ASSERT_NE(toggle, nullptr);
        EXPECT_FALSE(toggle->isChecked());

        view.click(toggle);
        // The fake login item counts the call and then holds it until release(), which gives the
        // test a moment when the change is under way.
        ASSERT_TRUE(spinUntil([&] { return world.loginItem.calls == 1; })) << c.name;
        settle();
        EXPECT_FALSE(toggle->isChecked()) << c.name;
        world.loginItem.release();
        // In the failure case the state is false already, so this returns at once and the wait
        // after it gives the released call time to finish.
        ASSERT_TRUE(spinUntil([&] { return world.autoStart->guiAutoStartEnabled() == c.expected; }));
        settle();
        EXPECT_EQ(toggle->isChecked(), c.expected) << c.name;
        EXPECT_EQ(popup->guiAutoStart(), c.expected) << c.name;
    }
}

// The change belongs to the service, not to the popup: closing while the call runs must not cancel
// it, and its end must not touch the deleted popup.
TEST(SettingsPopup, SwitchReadBackIsDroppedWhenThePopupClosed) {
    HeaderWorld world(true);
    HeaderWindow view(world.services());
    view.header->toggleSettings();
    QPointer<SettingsPopup> popup = view.header->settingsPopup();
    ASSERT_NE(popup, nullptr);
    view.click(popup->autoStartSwitch());
    ASSERT_TRUE(spinUntil([&] { return world.loginItem.calls == 1; }));
    view.header->toggleSettings();
    world.loginItem.release();
    // Waits on the service, since the popup can no longer tell that the call is over.
    ASSERT_TRUE(spinUntil([&] { return world.autoStart->guiAutoStartEnabled(); }));
    settle();
    EXPECT_TRUE(popup.isNull());

    // The next opening reads the new state.
    view.header->toggleSettings();
    ASSERT_NE(view.header->settingsPopup(), nullptr);
    EXPECT_TRUE(view.header->settingsPopup()->autoStartSwitch()->isChecked());
}

namespace {

// An update server that holds each request until the test answers it.
struct HeldUpdateServer {
    // The handler keeps the socket and writes nothing, so the client's request stays open and the
    // test can look at the popup in the middle of a check.
    HeldUpdateServer()
        : server([this](QTcpSocket& socket) { held = &socket; }) {}

    // Returns void because ASSERT_NE needs it; a failed assertion leaves this method only, and the
    // calling test goes on. The helper of the same name is written with its namespace because the
    // member hides it.
    void answer(int status, const QByteArray& body) {
        ASSERT_NE(held, nullptr);
        halvane::test::answer(status, "X", body)(*held);
    }

    // Null until a request arrives, which is what the tests wait for. Not owned. Declared before
    // the server so that it is initialised before a handler could write to it; a further request
    // would replace it.
    QTcpSocket* held = nullptr;
    LoopbackServer server;
};

} // namespace

// One click must lead to exactly one dialog, chosen by the answer: a version newer than the
// running 2.2.0 gives the update dialog. An equal version and a failed request both give the one
// that names the current version.
TEST(SettingsPopup, UpdateRowFlagsAndTheResultDialog) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool update;
    };
    // The first body ends in a line break, as a text file would, yet the dialog must show a bare
    // "2.3.0".
    for (const Case& c : {Case{"newer", 200, "2.3.0\n", true}, Case{"same", 200, "2.2.0", false},
                          Case{"failed", 500, "", false}}) {
        HeldUpdateServer site;
        QtHttpClient http;
        RecordingLogger logger;
        UpdateService updates(logger, http, site.server.url(), [] { return QStringLiteral("2.2.0"); });
        await(updates.init());
        HeaderWorld world(false);
        HeaderServices services = world.services();
        // Replaced in the copy before the window is built from it, so the popup uses the service
        // that talks to the local server.
        services.updates = &updates;
        HeaderWindow view(services);
        view.header->toggleSettings();
        SettingsPopup* popup = view.header->settingsPopup();
        ASSERT_NE(popup, nullptr);
        QList<QWidget*> dialogs;
        QObject::connect(popup, &SettingsPopup::updateDialogOpened, [&](QWidget* d) { dialogs << d; });

        view.click(popup->updateRow());
        // The flags are set within the click itself, before the request is sent or answered, which
        // is what blocks a second press.
        EXPECT_TRUE(popup->isCheckingForUpdates()) << c.name;
        EXPECT_TRUE(popup->updateRow()->isChecking());
        EXPECT_FALSE(popup->updateRow()->acceptsPresses());
        ASSERT_TRUE(spinUntil([&] { return site.held != nullptr; })) << c.name;
        // A second click while checking does nothing.
        view.click(popup->updateRow());
        site.answer(c.status, c.body);
        ASSERT_TRUE(spinUntil([&] { return !dialogs.isEmpty(); })) << c.name;
        // Waits beyond the first dialog, so that one caused by the second click would also be
        // counted.
        settle();
        ASSERT_EQ(dialogs.size(), 1) << c.name;
        EXPECT_FALSE(popup->isCheckingForUpdates());
        EXPECT_FALSE(popup->updateRow()->isChecking());
        EXPECT_TRUE(popup->isUpdateDialogOpen());
        if (c.update) {
            auto* dialog = qobject_cast<UpdateDialog*>(dialogs[0]);
            ASSERT_NE(dialog, nullptr) << c.name;
            EXPECT_EQ(dialog->latestVersion(), "2.3.0");
        } else {
            auto* dialog = qobject_cast<NoUpdatesDialog*>(dialogs[0]);
            ASSERT_NE(dialog, nullptr) << c.name;
            EXPECT_EQ(dialog->currentVersion(), "2.2.0");
        }
        // The popup stays open beneath; a further check while the dialog is open does nothing.
        EXPECT_EQ(view.header->settingsPopup(), popup);
        // Calls the check directly, past the row and the dialog's barrier, to show that the method
        // itself refuses while a dialog is open.
        await(popup->checkForUpdates());
        EXPECT_FALSE(popup->isCheckingForUpdates());
        EXPECT_EQ(dialogs.size(), 1);

        // Answers the dialog without looking for a button in it; the popup must clear its flag and
        // stay open, so that another check is possible.
        static_cast<DesktopDialog*>(dialogs[0])->choose(DesktopDialog::Choice::dismissed);
        EXPECT_FALSE(popup->isUpdateDialogOpen()) << c.name;
        EXPECT_EQ(view.header->settingsPopup(), popup);
    }
}

TEST(SettingsPopup, ACheckWhoseResultComesAfterTheCloseOpensNothing) {
    HeldUpdateServer site;
    QtHttpClient http;
    RecordingLogger logger;
    UpdateService updates(logger, http, site.server.url(), [] { return QStringLiteral("2.2.0"); });
    HeaderWorld world(false);
    HeaderServices services = world.services();
    services.updates = &updates;
    HeaderWindow view(services);
    view.header->toggleSettings();
    view.click(view.header->settingsPopup()->updateRow());
    ASSERT_TRUE(spinUntil([&] { return site.held != nullptr; }));
    view.header->toggleSettings();
    // Newer than the running 2.2.0, so a popup still open would have shown the update dialog.
    site.answer(200, "9.0.0");
    // With the popup closed, no signal tells that the answer was handled; the log entries are the
    // sign that it was.
    ASSERT_TRUE(spinUntil([&] { return logger.entries.size() >= 2; }));
    settle();
    EXPECT_TRUE(Overlay::layers(&view.window).isEmpty());
}

TEST(MobileAppPopup, StoreButtonsAskThenOpenAndThePopupStays) {
    HeaderWorld world(false);
    HeaderWindow view(world.services());
    view.header->toggleMobileApp();
    MobileAppPopup* popup = view.header->mobileAppPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->playStoreButton()->width(), popup->appStoreButton()->width());
    EXPECT_EQ(popup->playStoreButton()->label(), "Play Store");
    EXPECT_EQ(popup->appStoreButton()->label(), "App Store");
    EXPECT_EQ(popup->playStoreButton()->toolTip(), "Get the app for Android phones");
    EXPECT_EQ(popup->appStoreButton()->toolTip(), "Get the app for iPhone");
    EXPECT_TRUE(popup->notConfiguredLabel()->isHidden());

    view.click(popup->playStoreButton());
    view.click(popup->appStoreButton());
    // The opener is asked first whether it can open an address and is told to open it after that,
    // so questions and openings are counted apart.
    EXPECT_EQ(world.urlOpener.canOpenCalls, 2);
    EXPECT_EQ(world.urlOpener.opened,
              (QList<QUrl>{world.services().playStoreUrl, world.services().appStoreUrl}));
    EXPECT_EQ(view.header->mobileAppPopup(), popup);

    // A page the system cannot open is left alone.
    world.urlOpener.openable.clear();
    view.click(popup->playStoreButton());
    EXPECT_EQ(world.urlOpener.canOpenCalls, 3);
    EXPECT_EQ(world.urlOpener.opened.size(), 2);

    // The tooltips follow the language.
    world.localization->setLocale("es");
    QCoreApplication::processEvents();
    EXPECT_NE(popup->playStoreButton()->toolTip(), "Get the app for Android phones");
}

// An empty address is what marks a store as not set up. It disables that one button and shows the
// note, while the other store keeps working.
TEST(MobileAppPopup, UnconfiguredStoresAreDisabledAndSayWhy) {
    HeaderWorld world(false);
    FakeUrlOpener opener;
    MobileAppPopup popup(&opener, QUrl(), QUrl("https://apps.example.test/app/halvane"));
    popup.show();
    EXPECT_FALSE(popup.playStoreButton()->isEnabled());
    EXPECT_TRUE(popup.appStoreButton()->isEnabled());
    EXPECT_FALSE(popup.notConfiguredLabel()->isHidden());
    EXPECT_EQ(popup.notConfiguredLabel()->text(), "No store page is set up for this build yet.");
    EXPECT_EQ(popup.playStoreButton()->toolTip(), popup.notConfiguredLabel()->text());
    // Both ways in are tried: the click on the disabled button, and the method itself, which must
    // refuse an empty address without asking the opener.
    QTest::mouseClick(popup.playStoreButton(), Qt::LeftButton);
    popup.openPlayStore();
    EXPECT_EQ(opener.canOpenCalls, 0);
    EXPECT_TRUE(opener.opened.isEmpty());
}

// The version is given to the constructor and kept, while the sentences around it are made again
// at each language change on the same open dialog.
TEST(AboutDialog, NamesTheProductVersionAndLicenceInTheLanguage) {
    HeaderWorld world(false);
    AboutDialog dialog("2.4.1");
    EXPECT_EQ(dialog.titleText(), "Halvane Desktop");
    EXPECT_EQ(dialog.contentText(), "Version 2.4.1\nCopyright 2026 Halvane. All rights reserved.");
    world.localization->setLocale("fr");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.contentText(), "Version 2.4.1\nCopyright 2026 Halvane. Tous droits réservés.");
    world.localization->setLocale("ru");
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.contentText().startsWith(QString::fromUtf8("Версия 2.4.1")));
}

TEST(AppHeader, SettingsPopupShowsAndChangesTheThemeOfTheSettingsBloc) {
    StateServices state;
    ServiceLocator registry;
    // The services belong to the local state object, so each shared pointer has a deleter that
    // does nothing; the default one would delete them a second time.
    registry.registerSingleton<SettingsService>(
        std::shared_ptr<SettingsService>(&state.settings, [](SettingsService*) {}));
    registry.registerSingleton<ThemeService>(
        std::shared_ptr<ThemeService>(&state.theme, [](ThemeService*) {}));
    HeaderWorld world(false);
    HeaderWindow view(world.services());
    // The window is its parent and so owns it; the test does not delete it.
    auto* blocs = new BlocsWrapper(registry, &view.window);
    SettingsBloc& bloc = blocs->settingsBloc();
    // The theme read while the state is loading might change under the popup, so the comparison
    // below waits for the loaded state.
    ASSERT_TRUE(spinUntil([&] { return !bloc.state().isLoading(); }));

    view.header->toggleSettings();
    SettingsPopup* popup = view.header->settingsPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->selectedThemeMode(), bloc.state().themeMode());
    ThemeSegment* segment = popup->themeSegment();
    QTest::mouseClick(segment, Qt::LeftButton, {}, segment->optionRect(ThemeMode::dark).center());
    ASSERT_TRUE(spinUntil([&] { return bloc.state().themeMode() == ThemeMode::dark; }));

    // The next opening starts from the state machine's theme.
    view.header->toggleSettings();
    view.header->toggleSettings();
    ASSERT_NE(view.header->settingsPopup(), nullptr);
    EXPECT_EQ(view.header->settingsPopup()->selectedThemeMode(), ThemeMode::dark);
    EXPECT_EQ(view.header->settingsPopup()->themeSegment()->highlightedMode(),
              std::optional(ThemeMode::dark));
    // Closes the blocs while the services they use are still alive.
    await(blocs->close());
}

// The window's menu and the copy message: English words kept, every other language its own.
TEST(WindowTexts, MenuAndCopyMessageSpeakTheLanguage) {
    HeaderWorld world(false);
    QWidget window;
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    const DesktopApp::Menu menu = DesktopApp::createMenu(&window);
    auto* row = new InfoRow("server", {}, {}, true);
    layout->addWidget(row);
    window.show();
    // Reads the actions anew at each call, so the same helper serves before and after a change of
    // language.
    const auto texts = [&] {
        return QStringList{menu.about->text(), menu.checkForUpdates->text(), menu.quit->text()};
    };
    EXPECT_EQ(texts(), (QStringList{"About Halvane Desktop", "Check for Updates...", "Quit"}));
    EXPECT_TRUE(menu.checkForUpdates->isEnabled());
    row->setLabel("IP Address");
    row->setValue("192.168.1.20");
    row->copyToClipboard();
    ASSERT_NE(TransientMessage::current(&window), nullptr);
    EXPECT_EQ(TransientMessage::current(&window)->text(), "IP Address copied to clipboard");

    world.localization->setLocale("de");
    QCoreApplication::processEvents();
    // The menu does not follow the language by itself in this test: its texts are set by this
    // call, whose flag says whether the build has an update source.
    DesktopApp::retranslateMenu(menu, true);
    EXPECT_EQ(texts(), (QStringList{"Über Halvane Desktop", "Nach Updates suchen…", "Beenden"}));
    row->setLabel("IP-Adresse");
    // The message is put together when the copy is made, from the row's label at that time, so the
    // copy is repeated after the change of language.
    row->copyToClipboard();
    EXPECT_EQ(TransientMessage::current(&window)->text(), "IP-Adresse in die Zwischenablage kopiert");

    // A build without an update source says so, and offers no check.
    DesktopApp::retranslateMenu(menu, false);
    EXPECT_EQ(menu.checkForUpdates->text(),
              "Die Suche nach Updates ist in dieser Version nicht eingerichtet");
    EXPECT_FALSE(menu.checkForUpdates->isEnabled());
}

// A build whose update address is empty claims no result: the settings row says that update
// checks are not set up, and a click on it asks nothing and shows nothing.
TEST(SettingsPopup, WithoutAnUpdateSourceTheRowSaysChecksAreNotSetUp) {
    HeaderWorld world(false);
    FakeHttpClient http;
    RecordingLogger logger;
    // The empty address is what makes the service count as having no source; the row reads this
    // when the popup opens.
    UpdateService updates(logger, http, QUrl(), [] { return QStringLiteral("2.2.0"); });
    HeaderServices services = world.services();
    services.updates = &updates;
    HeaderWindow view(services);
    view.header->toggleSettings();
    SettingsPopup* popup = view.header->settingsPopup();
    ASSERT_NE(popup, nullptr);
    QList<QWidget*> dialogs;
    QObject::connect(popup, &SettingsPopup::updateDialogOpened, [&](QWidget* d) { dialogs << d; });
    EXPECT_FALSE(popup->updateRow()->isAvailable());
    EXPECT_EQ(popup->updateRow()->labelText(), "Update checks are not set up in this build");
    EXPECT_FALSE(popup->updateRow()->acceptsPresses());

    view.click(popup->updateRow());
    settle();
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_FALSE(popup->isCheckingForUpdates());
    // The client would have recorded a request, so an empty list shows that the click did not even
    // begin a check.
    EXPECT_TRUE(http.requests.isEmpty());
}

// Where nothing on the system opens the guide, the window says so and shows where it is.
TEST(AppHeader, AGuideThatCannotBeOpenedIsSaidWithItsPlace) {
    HeaderWorld world(false);
    FakeHttpClient http;
    RemoteConfigService remoteConfig(
        world.logger,
        [&] { return std::make_unique<RemoteConfigClient>(http, QUrl(), world.root.filePath("cache.json")); },
        AssetLocator(world.root.path()));
    await(remoteConfig.init());
    FakeUrlOpener opener;
    opener.refusesOpening = true; // no program for files: nothing takes it
    const QString guides = world.root.filePath("docs");
    // Makes a folder for English alone, so a request in German has just that one to fall back on.
    ASSERT_TRUE(QDir().mkpath(guides + "/en"));
    DocsService docs(remoteConfig, world.logger, opener, QUrl::fromLocalFile(guides));
    HeaderServices services = world.services();
    services.docs = &docs;
    HeaderWindow view(services);
    world.localization->setLocale("de");

    // The guide's button is the first text button found in the header. value(0) gives null instead
    // of reading past the end if there were none.
    view.click(view.header->findChildren<ZaqTextButton*>().value(0));
    GuideNotOpenedDialog* shown = nullptr;
    // The dialog comes after the opener has refused, in its own layer, so the layers are searched
    // by content type at each turn until one holds it.
    ASSERT_TRUE(spinUntil([&] {
        for (Overlay* layer : Overlay::layers(&view.window))
            if (auto* dialog = qobject_cast<GuideNotOpenedDialog*>(layer->content()))
                shown = dialog;
        return shown != nullptr;
    }));
    // German has no guide of its own: the English one.
    EXPECT_EQ(shown->location(), guides + "/en/index.html");
    EXPECT_TRUE(shown->contentText().endsWith(guides + "/en/index.html"));
    EXPECT_EQ(shown->titleText(), "Die Anleitung konnte nicht geöffnet werden");
    // The opener records the attempt even though it refuses, so one entry means that the guide was
    // tried once and not again after the refusal.
    EXPECT_EQ(opener.opened.size(), 1);
}
