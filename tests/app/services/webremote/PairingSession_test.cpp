#include "app/services/webremote/PairingSession.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class PairingSessionTest : public ::testing::Test {
protected:
    PairingSession::Clock::time_point now{std::chrono::hours(1)};
    PairingSession session{[this] {
        return now;
    }};

    // A 6-digit code other than the one in force.
    QString wrongTypedCode() const {
        return session.typedCode() == "000000" ? QStringLiteral("000001") : QStringLiteral("000000");
    }
};

TEST_F(PairingSessionTest, AClosedSessionHasNoCodesAndRefusesEverything) {
    EXPECT_TRUE(session.qrCode().isEmpty());
    EXPECT_TRUE(session.typedCode().isEmpty());
    EXPECT_EQ(session.redeem(""), PairingSession::Outcome::refused);
    EXPECT_EQ(session.redeem("123456"), PairingSession::Outcome::refused);
}

TEST_F(PairingSessionTest, OpeningDrawsA128BitQrCodeAndASixDigitCode) {
    session.open();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(session.qrCode()).hasMatch())
        << session.qrCode().toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9]{6}$").match(session.typedCode()).hasMatch())
        << session.typedCode().toStdString();
    const QString first = session.qrCode();
    session.open();
    EXPECT_NE(session.qrCode(), first);
}

TEST_F(PairingSessionTest, EitherCodePairsOnceAndIsThenReplaced) {
    for (const bool typed : {true, false}) {
        session.open();
        const QString code = typed ? session.typedCode() : session.qrCode();
        const QString otherCode = typed ? session.qrCode() : session.typedCode();
        EXPECT_EQ(session.redeem(code), PairingSession::Outcome::paired);
        EXPECT_EQ(session.redeem(code), PairingSession::Outcome::refused) << "used once";
        EXPECT_EQ(session.redeem(otherCode), PairingSession::Outcome::refused)
            << "the pair of codes is spent";
        EXPECT_NE(session.qrCode(), typed ? otherCode : code);
        EXPECT_EQ(session.redeem(session.typedCode()), PairingSession::Outcome::paired)
            << "the new code works";
    }
}

TEST_F(PairingSessionTest, CodesLastFiveMinutes) {
    session.open();
    const QString qr = session.qrCode();
    now += 5min - 1ms;
    EXPECT_FALSE(session.renewIfExpired());
    EXPECT_EQ(session.redeem(qr), PairingSession::Outcome::paired);

    session.open();
    const QString typed = session.typedCode();
    const QString qrAgain = session.qrCode();
    now += 5min;
    EXPECT_EQ(session.redeem(typed), PairingSession::Outcome::refused);
    EXPECT_EQ(session.redeem(qrAgain), PairingSession::Outcome::refused);
    EXPECT_NE(session.qrCode(), qrAgain) << "new codes are shown";
    EXPECT_EQ(session.redeem(session.typedCode()), PairingSession::Outcome::paired);
}

TEST_F(PairingSessionTest, AnExpiredCodeIsReplacedWhileTheSessionStaysOpen) {
    session.open();
    const quint64 generation = session.generation();
    now += 5min;
    EXPECT_TRUE(session.renewIfExpired());
    EXPECT_GT(session.generation(), generation);
    EXPECT_EQ(session.expiresAt(), now + 5min);
}

TEST_F(PairingSessionTest, FiveWrongTypedCodesReplaceTheTypedCode) {
    session.open();
    const QString typed = session.typedCode();
    const QString qr = session.qrCode();
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_EQ(session.redeem(wrongTypedCode()), PairingSession::Outcome::refused);
    EXPECT_EQ(session.typedCode(), typed) << "four wrong codes leave it";
    EXPECT_EQ(session.redeem(wrongTypedCode()), PairingSession::Outcome::refused);
    EXPECT_EQ(session.redeem(typed), PairingSession::Outcome::refused) << "the fifth wrong code retires it";
    EXPECT_EQ(session.qrCode(), qr) << "the QR code cannot be guessed and stays";
    EXPECT_EQ(session.redeem(qr), PairingSession::Outcome::paired);
}

TEST_F(PairingSessionTest, TheCountOfWrongCodesStartsAgainWithEachNewCode) {
    session.open();
    for (int attempt = 0; attempt < 5; ++attempt)
        session.redeem(wrongTypedCode());
    const QString replacement = session.typedCode();
    for (int attempt = 0; attempt < 4; ++attempt)
        session.redeem(wrongTypedCode());
    EXPECT_EQ(session.redeem(replacement), PairingSession::Outcome::paired);
}

TEST_F(PairingSessionTest, WrongCodesOfOtherFormsDoNotCountAsTypedTries) {
    session.open();
    const QString typed = session.typedCode();
    for (const QString& wrong : {QString(32, u'0'), QStringLiteral("12345"), QStringLiteral("1234567"),
                                 QStringLiteral("abcdef"), QString()})
        for (int attempt = 0; attempt < 5; ++attempt)
            EXPECT_EQ(session.redeem(wrong), PairingSession::Outcome::refused);
    EXPECT_EQ(session.redeem(typed), PairingSession::Outcome::paired);
}

TEST_F(PairingSessionTest, ClosingRetiresTheCodes) {
    session.open();
    const QString typed = session.typedCode();
    session.close();
    EXPECT_EQ(session.redeem(typed), PairingSession::Outcome::refused);
    EXPECT_FALSE(session.renewIfExpired());
}

} // namespace
