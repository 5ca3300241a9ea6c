#pragma once

#include <QString>
#include <chrono>
#include <functional>

// The one-time codes that let a browser pair while the pairing dialog is open: a 128-bit code
// for the QR code's address (32 lower-case hex digits, "#pair=<code>") and a 6-digit code to
// type by hand. Both are drawn from the system's random source, are valid for 5 minutes and
// only while the session is open, and pair one browser: a success, or the end of their time,
// brings new ones. After 5 wrong typed codes the typed code is replaced, so guessing it means
// starting over with each new one.
class PairingSession {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr std::chrono::minutes kValidity{5};
    static constexpr int kWrongTypedCodesAllowed = 5;
    static constexpr int kTypedCodeDigits = 6;
    static constexpr int kQrCodeHexDigits = 32;

    enum class Outcome { paired, refused };

    explicit PairingSession(Now now = &Clock::now);

    // Opening draws fresh codes; closing makes every code useless.
    void open();
    void close();
    bool isOpen() const { return _open; }

    // Replaces codes whose time is up; true when it did.
    bool renewIfExpired();
    // The codes in force; empty while closed.
    const QString& qrCode() const { return _qrCode; }
    const QString& typedCode() const { return _typedCode; }
    Clock::time_point expiresAt() const { return _expiresAt; }
    // Each change of the codes counts one up, so a view can tell it must redraw.
    quint64 generation() const { return _generation; }

    // Either code, as the browser sent it. A match pairs and replaces both codes.
    Outcome redeem(const QString& code);

private:
    void drawCodes();
    void drawTypedCode();

    Now _now;
    bool _open = false;
    QString _qrCode;
    QString _typedCode;
    Clock::time_point _expiresAt{};
    int _wrongTypedCodes = 0;
    quint64 _generation = 0;
};
