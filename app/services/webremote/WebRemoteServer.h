#pragma once

#include "app/models/PairedBrowser.h"
#include "app/services/webremote/RequestRateLimiter.h"
#include "app/services/webremote/WebConnectionGate.h"
#include "app/services/webremote/WebPageFiles.h"
#include "app/services/webremote/WebReply.h"
#include "platform/Result.h"

#include <QAbstractHttpServer>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QList>
#include <QPointer>
#include <QString>

class PairedBrowserStore;
class PairingSession;
class QHttpServerRequest;
class QTcpSocket;
class WebRemoteBackend;

// The web remote's HTTP interface: the page's files, pairing, the status and the three power
// actions, as JSON in UTF-8.
//
//   GET  /, /app.css, /app.js, …        the page's files (WebPageFiles), no token
//   GET  /i18n/<lang>.json              the page's texts in one of the application's languages
//   POST /api/pair                      {"code", "name"} → 200 {"token"}; 403 pairing_refused
//   GET  /api/status                    200 {"computer", "server", "version", "actions"}
//   POST /api/power/<action>            202 {"accepted": action}; 503 server_not_running
//
// Every /api request but pairing carries "Authorization: Bearer <token>". A request is checked
// in this order, each refusal a JSON {"error": word}: the gate's limits (408 request_timeout,
// 411 length_required, 413 body_too_large, 431 headers_too_large); more than the allowed
// requests a second from its address, 429 too_many_requests; a Host that names no address or
// name of this computer (what a rebound DNS name would send), 421 wrong_host; an unknown path,
// 404 not_found; a known path with another method, 405 method_not_allowed; a missing or unknown
// token, 401 unauthorized; a body that is not a JSON object with string fields, 400 bad_request.
// Each connection carries one request.
class WebRemoteServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Options {
        WebConnectionGate::Limits limits;
        double requestsPerSecond = 10;
        RequestRateLimiter::Now now = &RequestRateLimiter::Clock::now;
        // This computer's host name. A Host of it, of "{it}.local" or of "{its first
        // label}.local" (the name the DNS-SD service gives the computer, and the dialog offers)
        // names this computer.
        QString hostName = QHostInfo::localHostName();
    };

    static constexpr int kDefaultPort = 8082;

    WebRemoteServer(PairingSession& pairing, PairedBrowserStore& browsers, WebRemoteBackend& backend,
                    WebPageFiles page, Options options, QObject* parent = nullptr);
    ~WebRemoteServer() override;

    // Listens on every address, IPv4 and IPv6, at `port` (0: the system picks one).
    Result<void> listen(int port);
    // Stops listening and drops every connection.
    void close();
    bool isListening() const;
    int port() const;

    // Whether a Host header value names this computer for a connection that arrived at `local`.
    bool namesThisComputer(const QByteArray& host, const QHostAddress& local);

Q_SIGNALS:
    // A browser paired; the pairing codes have been replaced.
    void browserPaired(const PairedBrowser& browser);
    // The typed code was replaced after too many wrong tries.
    void pairingCodesChanged();
    // A paired browser made a request (its last use changed).
    void browserUsed();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Request;
    WebReply route(const Request& request, QTcpSocket* socket);
    WebReply pair(const Request& request);
    WebReply status() const;
    std::optional<PairedBrowser> authenticate(const Request& request);
    void answerPower(QTcpSocket* socket, const Request& request, const PairedBrowser& browser);
    bool isInterfaceAddress(const QHostAddress& address);

    PairingSession& _pairing;
    PairedBrowserStore& _browsers;
    WebRemoteBackend& _backend;
    WebPageFiles _page;
    Options _options;
    RequestRateLimiter _rateLimiter;
    QPointer<WebConnectionGate> _gate;
    QString _hostName;
    QString _localName;
    QList<QHostAddress> _interfaceAddresses;
    QDeadlineTimer _interfaceAddressesFresh;
};
