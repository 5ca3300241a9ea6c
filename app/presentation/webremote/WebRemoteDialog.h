#pragma once

#include "app/models/PairedBrowser.h"
#include "app/services/webremote/WebRemoteService.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <vector>

class Overlay;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QrCodeView;
class ServerBloc;
class ServerState;
class ToggleSwitch;
class ZaqButton;
class ZaqTextButton;

// The web remote's dialog, opened from the header: the switch, the pairing QR code with the
// address and the 6-digit code (and how long they last), the port, and the paired browsers,
// each with Remove. Opening it with a service opens a pairing session, which switches the
// remote on; the session ends when the dialog closes. It floats over the window on a dim layer;
// Escape, a click outside or Done close it.
class WebRemoteDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 760;
    static constexpr int kQrSide = 176;

    // What the dialog shows, all of it.
    struct View {
        bool enabled = false;
        WebRemoteService::State state = WebRemoteService::State::off;
        QString failureReason;
        int port = WebRemoteService::kDefaultPort;
        int commandPort = 0;
        // The computer's name or address on the phone's network; empty when none is known.
        QString host;
        // The QR code's address; empty while no session is open.
        QString pairingUrl;
        QString code;
        int secondsLeft = 0;
        std::vector<PairedBrowser> browsers;
        bool portRefused = false;

        bool operator==(const View&) const = default;
    };

    // `service` and `serverBloc` may be null (pictures, tests): nothing is then asked or followed.
    WebRemoteDialog(WebRemoteService* service, ServerBloc* serverBloc, QWidget* parent = nullptr);
    ~WebRemoteDialog() override;

    // Shows the dialog over `window`; null when there is none. It deletes itself when closed.
    Overlay* open(QWidget* window);
    void close();

    // What the phone reaches the computer by: its ".local" name while that resolves here, as it
    // outlives the IP address a router hands out; the IP address otherwise; empty with neither.
    static QString hostFor(const ServerState& state);
    // The computer's name or address on the phone's network (hostFor, with a state machine).
    void setHost(const QString& host);
    // Draws `view` (pictures and tests; with a service the dialog keeps its own view current).
    void setView(View view);
    const View& view() const { return _view; }

    ToggleSwitch* enabledSwitch() const { return _switch; }
    QrCodeView* qrCode() const { return _qr; }
    QLabel* codeLabel() const { return _code; }
    QLabel* addressLabel() const { return _address; }
    QLineEdit* portField() const { return _portField; }
    ZaqButton* doneButton() const { return _done; }
    // One per listed browser, in the list's order.
    QList<ZaqTextButton*> removeButtons() const;
    // The visible message in place of the code (off, failed, no address); empty when none.
    QString messageText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void closed();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    View currentView() const;
    void refresh();
    void redraw();
    void rebuildBrowsers();
    void retranslate();
    void restyle();
    void submitPort();

    QPointer<WebRemoteService> _service;
    QPointer<ServerBloc> _serverBloc;
    QString _host;
    View _view;
    bool _portRefused = false;
    QPointer<Overlay> _layer;
    QTimer _countdown;

    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _switchLabel = nullptr;
    ToggleSwitch* _switch = nullptr;
    QLabel* _intro = nullptr;
    QWidget* _pairingPanel = nullptr;
    QrCodeView* _qr = nullptr;
    QLabel* _codeCaption = nullptr;
    QLabel* _code = nullptr;
    QLabel* _validity = nullptr;
    QLabel* _portCaption = nullptr;
    QLineEdit* _portField = nullptr;
    QLabel* _portHint = nullptr;
    QLabel* _addressCaption = nullptr;
    QLabel* _address = nullptr;
    QLabel* _message = nullptr;
    QLabel* _browsersCaption = nullptr;
    QWidget* _browserList = nullptr;
    QVBoxLayout* _browserRows = nullptr;
    QLabel* _noBrowsers = nullptr;
    struct BrowserRow {
        QWidget* separator = nullptr; // above the row; none for the first
        QWidget* row = nullptr;
        QLabel* name = nullptr;
        QLabel* paired = nullptr;
        QLabel* used = nullptr;
        ZaqTextButton* remove = nullptr;
    };
    QList<BrowserRow> _rows;
    ZaqButton* _done = nullptr;
};
