// The web remote's dialog over a window, driven as a person would: it opens a pairing session and
// shows the codes, lists browsers as they pair, removes them, switches the remote off and on and
// picks the port.
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/presentation/webremote/QrCodeView.h"
#include "app/presentation/webremote/WebRemoteDialog.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "tests/app/services/webremote/WebRemoteFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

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

} // namespace
