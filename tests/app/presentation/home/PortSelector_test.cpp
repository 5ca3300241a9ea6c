/*
 * Tests the port field at three levels: the suggestion filter alone, a selector without state
 * machines, and the selector on the real page with a running server. Focus opens the list, typing
 * filters it, and a port is requested by Enter, by a pick from the list or by leaving the field.
 * Leaving is judged only after kFocusLossDelayMs, so the tests wait past that delay before they
 * count signals. The last test follows one pick through the blocs to the restarted server and the
 * stored setting.
 */
#include "app/core/StartupFlags.h"
#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/PortDropDown.h"
#include "app/presentation/home/PortSelector.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "app/state/server/ServerBloc.h"
#include "app/state/settings/SettingsBloc.h"
#include "foundation/theme/AppTheme.h"
#include "tests/app/state/StateServices.h"
#include "tests/support/PrefixTranslator.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::await;
using halvane::test::freePort;
using halvane::test::settle;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// A valid typed port comes first, followed by known ports that contain the digits: 80 gives 80,
// then 8081, 8080 and 8000. The list stops at four, so 0 does not show 8000 or 10000 although both
// contain it. 0 and 99999 are outside 1 to 65535 and are not offered themselves, and 8081 is
// listed once although it is both typed and known.
TEST(PortSelectorFilter, SuggestionsForTheTypedText) {
    const struct {
        const char* typed;
        QList<int> shown;
    } cases[] = {
        {"80", {80, 8081, 8080, 8000}},
        {"1", {1, 8081, 10000}},
        {"0", {8081, 8080, 9090, 3000}},
        {"99999", {}},
        {"", {8081, 8080, 9090, 3000}},
        {"8081", {8081}},
        {"65535", {65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(PortSelector::filterPorts(c.typed), c.shown);
    }
}

// A selector in a window, without state machines; what it sends is counted.
class PortSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::apply(AppTheme::lightTheme());
        window = std::make_unique<QWidget>();
        window->resize(500, 400);
        // Takes the focus when the window is activated, so the field starts without it.
        window->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(window.get());
        // Without state machines the selector can only emit its request, and the port in force
        // stays 8081 until a test calls setPort().
        selector = new PortSelector(8081, true, nullptr, nullptr);
        layout->addWidget(selector);
        layout->addStretch(1);
        window->setFocus();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // A widget has the focus only while its window is the active one, which the focus checks
        // depend on.
        QApplication::setActiveWindow(window.get());
        // Created last, so only what the test itself causes is counted.
        sent = std::make_unique<QSignalSpy>(selector, &PortSelector::portChangeRequested);
    }

    // Waits for the list as well as the focus. A failed ASSERT in here ends only this helper, and
    // the test goes on after it.
    void focusField() {
        QTest::mouseClick(selector->field(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return selector->field()->hasFocus() && selector->dropDown(); }, 2s));
    }

    // Focus elsewhere, then the 150 ms.
    void leaveField() {
        selector->field()->clearFocus();
        // 250 ms in all: the extra 100 ms put the checks safely past the delay.
        settle(PortSelector::kFocusLossDelayMs * 1ms + 100ms);
    }

    std::unique_ptr<QWidget> window;
    PortSelector* selector = nullptr;
    std::unique_ptr<QSignalSpy> sent;
};

TEST_F(PortSelectorTest, FocusOpensTheListUnderTheRow) {
    focusField();
    PortDropDown* list = selector->dropDown();
    // The list opens already filtered by the text in the field, hence the single entry.
    EXPECT_EQ(list->ports(), QList<int>{8081});
    EXPECT_EQ(list->portInForce(), 8081);
    EXPECT_EQ(list->width(), selector->width());
    // The list is placed in window coordinates, 4 pixels below the lower edge of the selector.
    EXPECT_EQ(list->y(), selector->mapTo(window.get(), QPoint(0, selector->height())).y() + 4);

    selector->field()->clear();
    QTest::keyClick(selector->field(), Qt::Key_A);
    EXPECT_EQ(selector->field()->text(), "");
    QTest::keyClicks(selector->field(), "99999");
    EXPECT_EQ(selector->field()->text(), "99999");
    // The field takes five digits, as many as 65535 has, so a sixth is dropped. 99999 fits as text
    // but is no port, which leaves the list empty with the hint in its place.
    QTest::keyClick(selector->field(), Qt::Key_9);
    EXPECT_EQ(selector->field()->text(), "99999");
    EXPECT_TRUE(list->ports().isEmpty());
    EXPECT_EQ(list->emptyText(), "port.hint");
}

TEST_F(PortSelectorTest, InvalidInputRestoresThePortAndSendsNothing) {
    // Empty, below the range, above it, and the port already in force. The last is valid but no
    // change, so it is not sent either.
    for (const char* typed : {"", "0", "99999", "8081"}) {
        SCOPED_TRACE(typed);
        focusField();
        selector->field()->selectAll();
        // Needed for the empty case: typing nothing would leave the selected 8081 in place.
        QTest::keyClick(selector->field(), Qt::Key_Backspace);
        QTest::keyClicks(selector->field(), typed);
        leaveField();
        EXPECT_EQ(selector->field()->text(), "8081");
        EXPECT_EQ(selector->dropDown(), nullptr);
    }
    EXPECT_EQ(sent->count(), 0);
}

// The port where this copy listens for later ones is neither offered nor sent, and the refusal
// says why until the next edit.
TEST_F(PortSelectorTest, TheInstancePortIsRefusedWithItsReason) {
    class RefusalTable : public QTranslator {
    public:
        // Only the refusal gets a text; a null string means not translated, so other keys are
        // shown as they are. The selector has to fill in {port} itself.
        QString translate(const char*, const char* key, const char*, int) const override {
            return QByteArray(key) == "port.own" ? QStringLiteral("Port {port} is taken") : QString();
        }
        // A QTranslator without a loaded file counts as empty, and Qt sends no LanguageChange
        // event when an empty one is installed.
        bool isEmpty() const override { return false; }
    } table;
    const halvane::test::ScopedTranslator translated(table);
    startup::setInstancePort(63291);
    // Taken while the instance port is set. Without it, a valid port such as 63291 would be
    // offered as typed.
    const QList<int> offered = PortSelector::filterPorts("63291");
    focusField();
    selector->field()->selectAll();
    QTest::keyClicks(selector->field(), "63291");
    QTest::keyClick(selector->field(), Qt::Key_Return);
    const QString refusal = selector->refusalText();
    const QString field = selector->field()->text();
    // Lets the delayed check of the first visit pass before the field gets the focus again, so
    // that it cannot disturb the edit that follows.
    settle(PortSelector::kFocusLossDelayMs * 1ms + 100ms);
    focusField();
    QTest::keyClicks(selector->field(), "1");
    const QString refusalAfterEdit = selector->refusalText();
    // The instance port is shared by the whole process. The results are gathered first and the
    // port is cleared before they are checked, so later tests start without one.
    startup::setInstancePort(0);

    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(sent->count(), 0);
    EXPECT_EQ(field, "8081");
    EXPECT_EQ(refusal, "Port 63291 is taken");
    EXPECT_TRUE(refusalAfterEdit.isEmpty());
}

TEST_F(PortSelectorTest, AValidTypedPortIsSentOnFocusLoss) {
    focusField();
    selector->field()->selectAll();
    QTest::keyClicks(selector->field(), "5000");
    leaveField();
    ASSERT_EQ(sent->count(), 1);
    EXPECT_EQ(sent->at(0).at(0).toInt(), 5000);
}

TEST_F(PortSelectorTest, EnterAppliesAValidPortAtOnceAndClosesTheList) {
    focusField();
    selector->field()->selectAll();
    QTest::keyClicks(selector->field(), "3000");
    QTest::keyClick(selector->field(), Qt::Key_Return);
    // At once, not after the delay of a focus loss.
    ASSERT_EQ(sent->count(), 1);
    EXPECT_EQ(sent->at(0).at(0).toInt(), 3000);
    EXPECT_EQ(selector->dropDown(), nullptr);
    EXPECT_FALSE(selector->field()->hasFocus());
    // Leaving the field afterwards sends it no second time.
    settle(PortSelector::kFocusLossDelayMs * 1ms + 100ms);
    EXPECT_EQ(sent->count(), 1);

    // An invalid port on Enter is refused as on leaving the field.
    selector->setPort(3000);
    // The port in force is now 3000, so this is what a refusal has to restore, not the 8081 from
    // construction.
    focusField();
    selector->field()->selectAll();
    QTest::keyClicks(selector->field(), "0");
    // Key_Enter is the key on the number pad, Key_Return above the main one; both have to apply
    // the text.
    QTest::keyClick(selector->field(), Qt::Key_Enter);
    EXPECT_EQ(selector->field()->text(), "3000");
    EXPECT_EQ(selector->dropDown(), nullptr);
    settle(PortSelector::kFocusLossDelayMs * 1ms + 100ms);
    EXPECT_EQ(sent->count(), 1);
}

TEST_F(PortSelectorTest, AnOutsidePortChangeReplacesTheTextAndLockingStopsEditing) {
    selector->field()->setText("12");
    selector->setPort(9000);
    EXPECT_EQ(selector->field()->text(), "9000");
    selector->field()->setText("12");
    // The same port again is no change, so text being typed survives: 12 stays, where the first
    // call replaced it with 9000.
    selector->setPort(9000);
    EXPECT_EQ(selector->field()->text(), "12");
    EXPECT_EQ(selector->dropDown(), nullptr);
    selector->setEditable(false);
    // A locked field does not take the focus from a click, and without focus no list opens.
    QTest::mouseClick(selector->field(), Qt::LeftButton);
    EXPECT_FALSE(selector->field()->hasFocus());
    EXPECT_EQ(selector->dropDown(), nullptr);
}

TEST_F(PortSelectorTest, TheListGoesWithTheSelector) {
    focusField();
    QPointer<PortDropDown> list = selector->dropDown();
    delete selector;
    // An object given to deleteLater() goes only when its event is delivered, and no event loop
    // runs here to do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(list.isNull());
    selector = nullptr;
}

// The selector on the real page and state machines, with the server running.
class PortSelectorOnServerTest : public ::testing::Test, public halvane::test::StateServices {
protected:
    // Every status of the server is recorded from the start, so a test can count transitions that
    // are over too quickly to be polled.
    PortSelectorOnServerTest() {
        startup::setStartMinimized(false);
        tcp.statusStream().listen([this](ServerStatus status) { statuses.append(status); });
    }

    ~PortSelectorOnServerTest() override {
        window.reset();
        await(serverBloc->close());
        await(settingsBloc->close());
    }

    // Both blocs are created by the test, which chooses the port. The destructor closes them
    // without a null check, so a test on this fixture has to create both.
    std::unique_ptr<ServerBloc> serverBloc;
    std::unique_ptr<SettingsBloc> settingsBloc;
    std::unique_ptr<QWidget> window;
    QList<ServerStatus> statuses;
};

TEST_F(PortSelectorOnServerTest, PickingAPortRestartsTheServerOnce) {
    const int port = freePort();
    serverBloc = std::make_unique<ServerBloc>(autoStart, port, network, settings, tcp);
    settingsBloc = std::make_unique<SettingsBloc>(settings, theme);
    settingsBloc->add(OnLoadSettings());
    window = std::make_unique<QWidget>();
    window->resize(935, 515);
    auto* layout = new QVBoxLayout(window.get());
    auto* page = new ServerControlPage(serverBloc.get(), settingsBloc.get());
    layout->addWidget(page);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());

    serverBloc->add(OnStartServer());
    PortSelector* selector = page->mainCard()->infoSection()->portSelector();
    ASSERT_TRUE(spinUntil([&] { return runningOn(port) && selector->isEditable(); }));
    // Drops the statuses of the first start, so the counts below belong to the restart alone.
    statuses.clear();
    QSignalSpy sent(selector, &PortSelector::portChangeRequested);

    QTest::mouseClick(selector->field(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return selector->dropDown() != nullptr; }, 2s));
    selector->field()->selectAll();
    // An empty field brings up the general suggestions 8081, 8080, 9090 and 3000, so 9090 can be
    // picked.
    QTest::keyClick(selector->field(), Qt::Key_Backspace);
    PortDropDown* list = selector->dropDown();
    ASSERT_TRUE(list->ports().contains(9090));
    QTest::mouseClick(list, Qt::LeftButton, {}, list->entryRect(9090).center());

    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(selector->dropDown(), nullptr);
    EXPECT_FALSE(selector->field()->hasFocus());
    ASSERT_TRUE(spinUntil(
        [&] { return serverBloc->state().port() == 9090 && settingsBloc->state().port() == 9090; }));
    // Past the 150 ms focus-loss check and the 200 ms restart pause: still one change, one restart.
    ASSERT_TRUE(spinUntil([&] {
        // Before the restart begins the status is not starting either, so a recorded start is
        // required first; only then does leaving that status mean the restart is through.
        return statuses.count(ServerStatus::starting) >= 1 && tcp.status() != ServerStatus::starting;
    }));
    // 650 ms with the pause of 200 ms. A second request from the focus loss, or a second restart,
    // would show in the counts by then.
    settle(PortSelector::kFocusLossDelayMs * 1ms + ServerBloc::kRestartPause + 300ms);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(statuses.count(ServerStatus::stopping), 1);
    EXPECT_EQ(statuses.count(ServerStatus::starting), 1);
    EXPECT_EQ(settings.port(), 9090);
    EXPECT_EQ(selector->field()->text(), "9090");
}

} // namespace
