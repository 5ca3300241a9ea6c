/*
 * Draws, checks and replaces the two codes a browser can pair with. Opening draws both; redeem()
 * first has expired codes replaced, then compares, and a match draws new ones so that a used code
 * stops working. Time comes from the clock passed in.
 */
#include "app/services/webremote/PairingSession.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <array>

namespace {

// Compares in a time that does not depend on where the texts first differ.
bool sameCode(const QString& a, const QString& b) {
    // Two empty texts do not match, so a cleared code cannot be redeemed with an empty one.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= a[i].unicode() ^ b[i].unicode();
    return difference == 0;
}

bool isTypedCodeForm(const QString& code) {
    if (code.size() != PairingSession::kTypedCodeDigits)
        return false;
    for (const QChar c : code)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

PairingSession::PairingSession(Now now)
    : _now(std::move(now)) {}

void PairingSession::open() {
    _open = true;
    drawCodes();
}

void PairingSession::close() {
    _open = false;
    _qrCode.clear();
    _typedCode.clear();
    _wrongTypedCodes = 0;
    ++_generation;
}

bool PairingSession::renewIfExpired() {
    if (!_open || _now() < _expiresAt)
        return false;
    drawCodes();
    return true;
}

PairingSession::Outcome PairingSession::redeem(const QString& code) {
    if (!_open)
        return Outcome::refused;
    // An expired code is refused even when it matches.
    if (renewIfExpired())
        return Outcome::refused;
    if (sameCode(code, _qrCode) || sameCode(code, _typedCode)) {
        drawCodes();
        return Outcome::paired;
    }
    // Only six digits count as a try, so a wrong QR code leaves the counter alone. The fifth wrong
    // one replaces the typed code; the QR code and the expiry stay.
    if (isTypedCodeForm(code) && ++_wrongTypedCodes >= kWrongTypedCodesAllowed) {
        drawTypedCode();
        ++_generation;
    }
    return Outcome::refused;
}

void PairingSession::drawCodes() {
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    _qrCode =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits.data()), sizeof bits).toHex());
    drawTypedCode();
    _expiresAt = _now() + kValidity;
    ++_generation;
}

// Leaves the generation to its callers, so drawing both codes counts as one change.
void PairingSession::drawTypedCode() {
    // bounded() draws without the bias of a plain modulo.
    const quint32 value = QRandomGenerator::system()->bounded(1000000u);
    // Padded with zeros to six digits: 42 becomes "000042".
    _typedCode = QStringLiteral("%1").arg(value, kTypedCodeDigits, 10, QLatin1Char('0'));
    _wrongTypedCodes = 0;
}
