// The web remote's dialog over a window, driven as a person would: it opens a pairing session and
// shows the codes, lists browsers as they pair, removes them, switches the remote off and on and
// picks the port; the address it offers follows the computer's ".local" name and IP address.
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/webremote/QrCodeView.h"
#include "app/presentation/webremote/WebRemoteDialog.h"
#include "app/services/discovery/DiscoveryService.h"
#include "app/state/server/ServerBloc.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "tests/app/services/webremote/WebRemoteFixture.h"
#include "tests/app/state/StateServices.h"
#include "tests/support/FakeServiceAnnouncer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <memory>

using namespace halvane::test;

namespace {

class WebRemoteDialogTest : public WebRemoteFixture {
protected:
    void SetUp() override {
        build();
        window.resize(935, 515);
        window.show();
        dialog = new WebRemoteDialog(service.get(), nullptr);
        dialog->setHost("192.168.1.20");
        ASSERT_TRUE(dialog->open(&window));
    }
    void TearDown() override {
        if (dialog)
            dialog->close();
        spinUntil([&] { return dialog.isNull(); });
        WebRemoteFixture::TearDown();
    }

    QString shownCode() const { return dialog->codeLabel()->text().remove(QChar(0x2009)); }

    QWidget window;
    QPointer<WebRemoteDialog> dialog;
};

TEST_F(WebRemoteDialogTest, OpeningSwitchesTheRemoteOnAndShowsTheCodesOfItsSession) {
    EXPECT_TRUE(service->isEnabled());
    EXPECT_TRUE(service->isPairing());
    EXPECT_TRUE(dialog->enabledSwitch()->isChecked());
    EXPECT_EQ(dialog->qrCode()->text(), service->pairingUrl("192.168.1.20"));
    EXPECT_FALSE(dialog->qrCode()->code().isEmpty());
    EXPECT_EQ(shownCode(), service->pairing().typedCode());
    EXPECT_EQ(dialog->addressLabel()->text(), QStringLiteral("http://192.168.1.20:%1").arg(webPort));
    EXPECT_TRUE(dialog->messageText().isEmpty());

    // Done closes it, and with it the session; the remote stays on.
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return dialog.isNull(); }));
    EXPECT_FALSE(service->isPairing());
    EXPECT_TRUE(service->isEnabled());
}

TEST_F(WebRemoteDialogTest, WithoutAnAddressItSaysSoInsteadOfACode) {
    dialog->setHost({});
    EXPECT_FALSE(dialog->messageText().isEmpty());
    EXPECT_FALSE(dialog->qrCode()->isVisible());
}

TEST_F(WebRemoteDialogTest, ABrowserThatPairsIsListedAndRemoveRefusesIt) {
    const QString before = dialog->qrCode()->text();
    const QString token = pairBrowser("Pixel 8");
    EXPECT_TRUE(spinUntil([&] { return dialog->removeButtons().size() == 1; }));
    EXPECT_NE(dialog->qrCode()->text(), before) << "the spent code is replaced on screen";
    EXPECT_EQ(shownCode(), service->pairing().typedCode());

    QTest::mouseClick(dialog->removeButtons().front(), Qt::LeftButton);
    EXPECT_TRUE(service->browsers().empty());
    EXPECT_TRUE(spinUntil([&] { return dialog->removeButtons().isEmpty(); }));
    EXPECT_EQ(ask("GET", "/api/status", token).status, 401);
}

TEST_F(WebRemoteDialogTest, TheSwitchTurnsTheRemoteOffAndOnAgain) {
    QTest::mouseClick(dialog->enabledSwitch(), Qt::LeftButton);
    EXPECT_FALSE(service->isEnabled());
    EXPECT_FALSE(service->isPairing());
    EXPECT_FALSE(dialog->enabledSwitch()->isChecked());
    EXPECT_FALSE(dialog->messageText().isEmpty());
    EXPECT_EQ(ask("GET", "/").status, 0);

    QTest::mouseClick(dialog->enabledSwitch(), Qt::LeftButton);
    EXPECT_TRUE(service->isEnabled());
    EXPECT_TRUE(service->isPairing());
    EXPECT_TRUE(dialog->messageText().isEmpty());
}

TEST_F(WebRemoteDialogTest, ThePortFieldRefusesTheCommandPortAndMovesToAnother) {
    QLineEdit* field = dialog->portField();
    field->setText(QString::number(settings->port()));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(service->listeningPort(), webPort);
    EXPECT_TRUE(dialog->view().portRefused);

    const int other = freeLoopbackPort();
    field->setText(QString::number(other));
    Q_EMIT field->editingFinished();
    EXPECT_EQ(service->listeningPort(), other);
    EXPECT_FALSE(dialog->view().portRefused);
    EXPECT_TRUE(dialog->qrCode()->text().contains(QStringLiteral(":%1/#pair=").arg(other)));
}

// The dialog as the header opens it, with the server state machine, which follows the network
// and the DNS-SD service's answers for "studio.local" (a fake, answered by the test).
class WebRemoteDialogHostTest : public WebRemoteFixture {
protected:
    void SetUp() override {
        build();
        await(discovery.init());
        ASSERT_EQ(announcer.watches.size(), 1);
        bloc = std::make_unique<ServerBloc>(state.autoStart, 0, state.network, state.settings, state.tcp);
        bloc->followLocalName(discovery);
        ASSERT_TRUE(spinUntil([&] { return bloc->state().ipAddress() == wiredIp; }));
        window.resize(935, 515);
        window.show();
        dialog = new WebRemoteDialog(service.get(), bloc.get());
        ASSERT_TRUE(dialog->open(&window));
    }
    void TearDown() override {
        if (dialog)
            dialog->close();
        spinUntil([&] { return dialog.isNull(); });
        if (bloc)
            await(bloc->close());
        WebRemoteFixture::TearDown();
    }

    void answer(const QStringList& addresses) {
        QList<QHostAddress> answer;
        for (const QString& address : addresses)
            answer << QHostAddress(address);
        announcer.watches[0]->answer(answer);
    }

    // The QR code and the address line both lead to `host`.
    bool offers(const QString& host) const {
        const QString address = QStringLiteral("http://%1:%2").arg(host).arg(webPort);
        return dialog && dialog->addressLabel()->text() == address &&
               dialog->qrCode()->text() == service->pairingUrl(host) &&
               dialog->qrCode()->text().startsWith(address + "/#pair=");
    }

    StateServices state;
    FakeServiceAnnouncer announcer;
    DiscoveryService discovery{
        state.logger,  announcer,    state.tcp,
        state.appMode, state.lister, {.computerName = "studio", .hostName = "studio", .version = "9.9.9"}};
    std::unique_ptr<ServerBloc> bloc;
    QWidget window;
    QPointer<WebRemoteDialog> dialog;
};

TEST_F(WebRemoteDialogHostTest, OffersTheLocalNameWhileItLeadsHereAndTheIpAddressOtherwise) {
    EXPECT_TRUE(offers(wiredIp)) << "the name does not resolve yet";

    answer({wiredIp});
    EXPECT_TRUE(spinUntil([&] { return offers("studio.local"); }));

    // Another computer holds the name now.
    answer({"192.168.1.77"});
    EXPECT_TRUE(spinUntil([&] { return offers(wiredIp); }));

    // The router hands out a new address: the dialog follows it, and then the name that leads to it.
    state.lister.entries = {interfaceWith("eth0", {"192.168.1.21"})};
    EXPECT_TRUE(spinUntil([&] { return offers("192.168.1.21"); }));
    answer({"192.168.1.21"});
    EXPECT_TRUE(spinUntil([&] { return offers("studio.local"); }));

    // The name stops resolving (the DNS-SD service stopped).
    answer({});
    EXPECT_TRUE(spinUntil([&] { return offers("192.168.1.21"); }));
    EXPECT_TRUE(dialog->messageText().isEmpty());
}

} // namespace
