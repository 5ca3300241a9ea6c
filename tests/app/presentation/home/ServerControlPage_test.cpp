/*
 * Checks the server page purely as a view: it is built with null state machines, and the tests
 * hand it a ServerState through setState() and read back what its widgets show. Without a
 * translator the texts are the translation keys themselves, so the checks compare with names like
 * status.starting; some tests install a translator for their own duration to see filled-in or
 * changed texts. Values that move towards a target, such as the indicator's colour, are polled,
 * while plain ones are read straight after setState().
 */
#include "app/presentation/home/CopyButton.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/PortSelector.h"
#include "app/presentation/home/PowerStatusIndicator.h"
#include "app/presentation/home/PowerStatusSection.h"
#include "app/presentation/home/ServerActionButton.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "app/presentation/home/TransientMessage.h"
#include "app/presentation/home/VpnInfoCard.h"
#include "app/presentation/logs/LogsDrawer.h"
#include "foundation/theme/AppTheme.h"
#include "tests/support/Async.h"
#include "tests/support/PrefixTranslator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::PrefixTranslator;
using halvane::test::ScopedTranslator;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

class ServerControlPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppTheme::apply(AppTheme::lightTheme());
        window = std::make_unique<QWidget>();
        // The size test relies on this width: with no margins the page fills all 935 pixels.
        window->resize(935, 515);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ServerControlPage(nullptr, nullptr);
        layout->addWidget(page);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // A state with both addresses filled in, so the address rows show values unless a test takes
    // them away. Fields not named in copyWith() keep their values, here the status and port 8081.
    static ServerState stateWith(ServerStatus status) {
        return ServerState(status, 8081)
            .copyWith({.ipAddress = QString("192.168.1.20"), .macAddress = QString("AA:BB:CC:DD:EE:01")});
    }

    PowerStatusIndicator* indicator() const { return page->mainCard()->statusSection()->indicator(); }
    PortSelector* selector() const { return page->mainCard()->infoSection()->portSelector(); }
    InfoRow* ipRow() const { return page->mainCard()->infoSection()->ipRow(); }
    InfoRow* macRow() const { return page->mainCard()->infoSection()->macRow(); }

    std::unique_ptr<QWidget> window;
    ServerControlPage* page = nullptr;
};

TEST_F(ServerControlPageTest, SizesOfThePage) {
    EXPECT_EQ(page->logsDrawer()->width(), 370);
    // The server column is 565 wide, more than the card may take, so the limit of 500 is really
    // put to the test.
    EXPECT_LE(page->mainCard()->width(), 500);
    EXPECT_GE(page->mainCard()->height(), 220);
    EXPECT_EQ(page->mainCard()->statusSection()->width(), 160);
    EXPECT_EQ(page->actionButton()->width(), page->mainCard()->width());
    EXPECT_EQ(page->headerSlot()->y(), 0);
    // 935 less the 370 of the log leaves 565, and the header slot spans all of it.
    EXPECT_EQ(page->headerSlot()->width(), 935 - 370);
}

// One row of the table: a status and what the page must show for it. enabled and loading are about
// the action button, selectorEnabled about the port field, pulse and colour about the indicator.
struct StatusCase {
    ServerStatus status;
    const char* statusText;
    const char* buttonLabel;
    bool enabled;
    bool loading;
    bool selectorEnabled;
    bool pulse;
    QColor colour;
};

TEST_F(ServerControlPageTest, EachStatusIsShownByTheTable) {
    // The rows run on one page in this order, so each status is also reached from the one before
    // it, as in a real start and stop. While starting or stopping, button and port field are
    // locked and the button shows that it is busy.
    const StatusCase cases[] = {
        {ServerStatus::stopped, "status.serverStopped", "server.startServer", true, false, true, false,
         "#E53935"},
        {ServerStatus::starting, "status.starting", "server.startServer", false, true, false, false,
         "#FFA726"},
        {ServerStatus::running, "status.serverRunning", "server.stopServer", true, false, true, true,
         "#4CAF50"},
        {ServerStatus::stopping, "status.stopping", "server.stopServer", false, true, false, false,
         "#FFA726"},
        // Editable: a port another program holds can be left for another.
        {ServerStatus::error, "status.serverStopped", "server.startServer", true, false, true, false,
         "#E53935"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(serverStatusName(c.status).toStdString());
        page->setState(stateWith(c.status));
        ServerActionButton* button = page->actionButton();
        EXPECT_EQ(page->mainCard()->statusSection()->statusText(), QString(c.statusText));
        EXPECT_EQ(button->labelKey(), QByteArray(c.buttonLabel));
        EXPECT_EQ(button->isEnabled(), c.enabled);
        EXPECT_EQ(button->isLoading(), c.loading);
        EXPECT_EQ(selector()->isEditable(), c.selectorEnabled);
        EXPECT_EQ(indicator()->isPulseRunning(), c.pulse);
        // The colour may still be on its way from that of the previous row, so it gets up to 2 s.
        EXPECT_TRUE(spinUntil([&] { return indicator()->currentColor() == c.colour; }, 2s));

        // New spies for each row, so the counts start from 0.
        QSignalSpy starts(button, &ServerActionButton::startServerSent);
        QSignalSpy stops(button, &ServerActionButton::stopServerSent);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // An error is left the same way as a stop, by starting again. While starting and stopping
        // the button is disabled, so the click sends neither signal.
        const bool startsServer = c.status == ServerStatus::stopped || c.status == ServerStatus::error;
        EXPECT_EQ(starts.count(), startsServer ? 1 : 0);
        EXPECT_EQ(stops.count(), c.status == ServerStatus::running ? 1 : 0);
    }
}

// Answers the texts with placeholders, so a test sees what goes into them.
class PlaceholderTexts : public QTranslator {
public:
    // A null string means not translated, and the lookup then ends with the key itself. Only two
    // texts change, and a label put into one of them still reads as its key, as in Copied:
    // info.ipAddress.
    QString translate(const char*, const char* key, const char* = nullptr, int = -1) const override {
        const QByteArray name(key);
        if (name == "notices.portInUse")
            return QStringLiteral("Port {port} is taken");
        if (name == "notices.copied")
            return QStringLiteral("Copied: {label}");
        return QString();
    }
    bool isEmpty() const override { return false; }
};

TEST_F(ServerControlPageTest, APortHeldByAnotherProgramIsSaidUnderTheFieldOnlyInTheErrorItCaused) {
    PlaceholderTexts texts;
    ScopedTranslator installed(texts);
    QLabel* notice = page->mainCard()->infoSection()->portNotice();
    struct Case {
        ServerStatus status;
        bool portInUse;
        bool said;
    };
    // The notice depends on portInUse, not on the error alone: the second case is an error with
    // another cause and shows nothing. The field stays editable in all four, so another port can
    // be chosen.
    for (const Case c :
         {Case{ServerStatus::error, true, true}, Case{ServerStatus::error, false, false},
          Case{ServerStatus::stopped, false, false}, Case{ServerStatus::running, false, false}}) {
        SCOPED_TRACE(serverStatusName(c.status).toStdString() + (c.portInUse ? " in use" : ""));
        page->setState(stateWith(c.status).copyWith({.port = 9100, .portInUse = c.portInUse}));
        EXPECT_EQ(notice->isVisible(), c.said);
        EXPECT_TRUE(selector()->isEditable());
    }
    // The loop ended in the running state, so the error is set once more to read its text. Port
    // 9100 differs from the 8081 of stateWith(), which shows that the number comes from the state.
    page->setState(stateWith(ServerStatus::error).copyWith({.port = 9100, .portInUse = true}));
    EXPECT_EQ(notice->text(), "Port 9100 is taken");
}

TEST_F(ServerControlPageTest, PulseRestartsFromZeroOnlyWhenTheStatusComesBack) {
    page->setState(stateWith(ServerStatus::running));
    ASSERT_TRUE(indicator()->isPulseRunning());
    // The phase has to be well away from zero first, or a restart could not be told from a pulse
    // that simply went on.
    ASSERT_TRUE(spinUntil([&] { return indicator()->pulseValue() > 0.3; }, 3s));

    // The same status again keeps the phase.
    const double before = indicator()->pulseValue();
    // Only the port differs, so the page gets a new state with the status unchanged.
    page->setState(stateWith(ServerStatus::running).copyWith({.port = 9000}));
    EXPECT_TRUE(indicator()->isPulseRunning());
    EXPECT_GE(indicator()->pulseValue(), before);

    page->setState(stateWith(ServerStatus::stopping));
    EXPECT_FALSE(indicator()->isPulseRunning());
    // The pulse drops to zero at once, whereas the icon takes time to dim and is polled.
    EXPECT_EQ(indicator()->pulseValue(), 0.0);
    EXPECT_TRUE(spinUntil(
        [&] { return indicator()->currentIconOpacity() == PowerStatusIndicator::kDimmedIconOpacity; }, 2s));

    page->setState(stateWith(ServerStatus::running));
    EXPECT_TRUE(indicator()->isPulseRunning());
    // Below the 0.3 passed earlier, so the pulse has begun anew, with some room for the time since
    // setState().
    EXPECT_LT(indicator()->pulseValue(), 0.2);
}

TEST_F(ServerControlPageTest, AHiddenWindowRunsNoAnimation) {
    page->setState(stateWith(ServerStatus::running));
    ASSERT_TRUE(indicator()->isPulseRunning());
    // Hiding stops the animation but not the wish for it: pulseWanted() stays true, and showing
    // the window resumes the pulse without another setState().
    window->hide();
    EXPECT_FALSE(indicator()->isPulseRunning());
    EXPECT_TRUE(indicator()->pulseWanted());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(indicator()->isPulseRunning());
}

TEST_F(ServerControlPageTest, CopyPutsTheValueOnTheClipboardAndSaysSo) {
    PlaceholderTexts texts;
    ScopedTranslator installed(texts);
    page->setState(stateWith(ServerStatus::running));
    // Emptied first, so a value left by an earlier copy cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(ipRow()->showsCopyButton());
    QTest::mouseClick(ipRow()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "192.168.1.20");
    // The message is looked up by the window, and its geometry is compared in window coordinates
    // below, hence the mapping of the page and its parts.
    TransientMessage* message = TransientMessage::current(window.get());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Copied: info.ipAddress");
    EXPECT_TRUE(message->isVisible());
    // In the server column, over none of its parts nor the log, and gone after its 2 seconds.
    const auto inWindow = [this](QWidget* widget) {
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    // The page without the log on its right: 935 less 370 leaves a column 565 wide.
    const QRect column = inWindow(page).adjusted(0, 0, -ServerControlPage::kLogsWidth, 0);
    EXPECT_TRUE(column.contains(message->geometry()));
    for (QWidget* part : std::initializer_list<QWidget*>{
             page->headerSlot(), page->mainCard(), page->vpnCard(), page->actionButton(), page->logsDrawer()})
        EXPECT_FALSE(inWindow(part).intersects(message->geometry())) << part->metaObject()->className();
    // The limit of 4 s is twice the time the message stays.
    EXPECT_TRUE(spinUntil([&] { return TransientMessage::current(window.get()) == nullptr; }, 4s));
}

TEST_F(ServerControlPageTest, AbsentEmptyAndVpnValues) {
    // Absent addresses read "not available" and can still be copied; empty ones read "-" without.
    page->setState(ServerState(ServerStatus::stopped, 8081).copyWith({.macAddress = QString()}));
    // The IP address was not given at all, while the MAC address was given as an empty string, and
    // the two are shown differently.
    EXPECT_EQ(ipRow()->shownValue(), "info.notAvailable");
    EXPECT_TRUE(ipRow()->copyButton()->isVisible());
    QTest::mouseClick(ipRow()->copyButton(), Qt::LeftButton);
    // What is copied is the text shown in the row, even when it only says that there is no
    // address.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "info.notAvailable");
    EXPECT_EQ(macRow()->shownValue(), "-");
    EXPECT_FALSE(macRow()->copyButton()->isVisible());

    // The card shows the address when there is one and falls back to vpn.connected when the VPN is
    // up without it. Both can be copied; only the text for no VPN cannot.
    struct VpnCase {
        VpnInfo vpn;
        QString shown;
        bool copyable;
    };
    const VpnCase cases[] = {
        {VpnInfo::none(), "vpn.notDetected", false},
        {VpnInfo(true, QString("tun0"), QString("OpenVPN"), std::nullopt), "vpn.connected", true},
        {VpnInfo(true, QString("wg0"), QString("WireGuard"), QString("10.8.0.2")), "10.8.0.2", true},
    };
    for (const VpnCase& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        page->setState(stateWith(ServerStatus::running).copyWith({.vpnInfo = c.vpn}));
        InfoRow* row = page->vpnCard()->row();
        EXPECT_EQ(row->label(), "VPN");
        EXPECT_EQ(row->shownValue(), c.shown);
        EXPECT_EQ(row->copyButton()->isVisible(), c.copyable);
    }
}

TEST_F(ServerControlPageTest, ALanguageChangeRedrawsEveryText) {
    // The state is set before the translator comes in, so the texts below were first drawn as
    // plain keys and pass only if the page redraws them on the change.
    page->setState(stateWith(ServerStatus::running));
    PrefixTranslator french("fr:");
    ScopedTranslator installed(french);
    // Qt posts the language change to the windows, so it reaches the widgets only once events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(page->mainCard()->statusSection()->statusText(), "fr:status.serverRunning");
    EXPECT_EQ(page->actionButton()->labelText(), "fr:server.stopServer");
    EXPECT_EQ(ipRow()->label(), "fr:info.ipAddress");
    EXPECT_EQ(macRow()->label(), "fr:info.macAddress");
    EXPECT_EQ(selector()->captionText(), "fr:portSelector.caption");
    EXPECT_EQ(selector()->hintText(), "fr:port.hint");
    EXPECT_EQ(page->logsDrawer()->titleText(), "fr:logs.title");
    // Clearing has a flag of its own, because leaving the address out of copyWith() keeps the old
    // one. The text set now must come out in the new language too.
    page->setState(stateWith(ServerStatus::running).copyWith({.clearIpAddress = true}));
    EXPECT_EQ(ipRow()->shownValue(), "fr:info.notAvailable");
}

TEST_F(ServerControlPageTest, TheCaptionIsCutWithAnEllipsisWhenNarrow) {
    // The prefix goes in front of each text, which makes the caption far too long for its place.
    PrefixTranslator verbose("a rather long translation of the caption for a narrow window: ");
    ScopedTranslator installed(verbose);
    QCoreApplication::processEvents();
    // captionText() keeps the full text and shownCaption() is what fits. The cut ends in the
    // single ellipsis character U+2026, not in three dots.
    EXPECT_NE(selector()->shownCaption(), selector()->captionText());
    EXPECT_TRUE(selector()->shownCaption().endsWith(QChar(0x2026)));
}

} // namespace
