/*
 * Serves the web remote over HTTP: the page and its translations, pairing, the status and the
 * power commands. listen() puts a WebConnectionGate in front of the parser; handleRequest() copies
 * what it needs out of a request, and route() picks the reply once the rate limit and the Host
 * check have passed. A power command is the exception: a coroutine answers it when the backend is
 * done. Status and power need the token that pairing handed out.
 */
#include "app/services/webremote/WebRemoteServer.h"

#include "app/core/GuardedLaunch.h"
#include "app/services/webremote/PairedBrowserStore.h"
#include "app/services/webremote/PairingSession.h"
#include "app/services/webremote/WebRemoteBackend.h"
#include "contract/Discovery.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <sys/socket.h>

namespace {

constexpr QStringView kPairPath = u"/api/pair";
constexpr QStringView kStatusPath = u"/api/status";
constexpr QStringView kPowerPrefix = u"/api/power/";
// The interface addresses are read again at most this often when a Host names none of them.
constexpr int kInterfaceRefreshMs = 1000;

const QString kError = QStringLiteral("error");

WebReply methodNotAllowed(const QByteArray& allowed) {
    return WebReply::error(405, "method_not_allowed").withHeader("Allow", allowed);
}

// The bearer token of an Authorization header, or empty.
QString bearerToken(const QByteArray& header) {
    const QByteArray value = header.trimmed();
    // The space belongs to the scheme, so "Bearerabc" does not match.
    constexpr QByteArrayView scheme = "bearer ";
    if (value.size() <= scheme.size() ||
        QByteArrayView(value).first(scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
        return {};
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters without padding.
    const QByteArray token = value.sliced(scheme.size()).trimmed();
    // Base64url of 32 bytes; anything else cannot be one of ours.
    const bool wellFormed = token.size() == 43 && std::all_of(token.begin(), token.end(), [](char c) {
                                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                       (c >= '0' && c <= '9') || c == '-' || c == '_';
                            });
    return wellFormed ? QString::fromLatin1(token) : QString();
}

// Turns an IPv4 address mapped into IPv6 back into plain IPv4, so that both forms compare equal.
QHostAddress unmapped(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

const contract::PowerCommand* powerCommandForPath(QStringView path) {
    if (!path.startsWith(kPowerPrefix))
        return nullptr;
    // The path arrives fully percent-encoded and so in ASCII; toLatin1() loses nothing.
    const QByteArray word = path.sliced(kPowerPrefix.size()).toLatin1();
    return contract::findPowerCommand(
        std::string_view(word.constData(), static_cast<std::size_t>(word.size())));
}

QString actionWord(const contract::PowerCommand& command) {
    return QString::fromLatin1(command.command.data(), qsizetype(command.command.size()));
}

} // namespace

// Copies of the parts that route() and its helpers use, so they need not touch the
// QHttpServerRequest.
struct WebRemoteServer::Request {
    QHttpServerRequest::Method method;
    QString path;
    QByteArray host;
    QByteArray authorization;
    QByteArray body;
    QHostAddress peer;
    QHostAddress local;
    bool head() const { return method == QHttpServerRequest::Method::Head; }
};

// Members are initialised in the order the class declares them: _options has to come before
// _rateLimiter and _hostName before _localName, which are built from them.
WebRemoteServer::WebRemoteServer(PairingSession& pairing, PairedBrowserStore& browsers,
                                 WebRemoteBackend& backend, WebPageFiles page, Options options,
                                 QObject* parent)
    : QAbstractHttpServer(parent)
    , _pairing(pairing)
    , _browsers(browsers)
    , _backend(backend)
    , _page(std::move(page))
    , _options(std::move(options))
    , _rateLimiter(_options.requestsPerSecond, _options.now)
    , _hostName(_options.hostName.toLower())
    , _localName(QString::fromStdString(contract::computerNameFromHostName(_hostName.toStdString()))) {
    // An empty name stays empty instead of turning into a bare ".local".
    if (!_localName.isEmpty())
        _localName += QStringLiteral(".local");
}

// The gate is a child of this object; left to the QObject base, it would be deleted only after the
// members here are gone.
WebRemoteServer::~WebRemoteServer() {
    close();
}

Result<void> WebRemoteServer::listen(int port) {
    // The old gate goes first, which frees its port for the new one. If listening then fails, the
    // server is left closed.
    close();
    if (port < 0 || port > 65535)
        return Failure{QStringLiteral("Port out of range")};
    auto* gate = new WebConnectionGate(_options.limits, this);
    // The system's own limit for connections not yet accepted: a burst waits instead of failing.
    gate->setListenBacklogSize(SOMAXCONN);
    // With port 0 the system picks a free port, and port() tells which.
    if (!gate->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        const QString reason = gate->errorString();
        delete gate;
        return Failure{reason};
    }
    // bind() accepts only a server that is already listening, so it has to follow listen().
    bind(gate);
    _gate = gate;
    return {};
}

void WebRemoteServer::close() {
    // Its connections are its children and go with it.
    delete _gate.data();
}

bool WebRemoteServer::isListening() const {
    return _gate && _gate->isListening();
}

int WebRemoteServer::port() const {
    return _gate ? _gate->serverPort() : 0;
}

bool WebRemoteServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A later request on the same connection, or one after a refusal, is dropped. Returning true
    // keeps it from missingHandler(), which would write a second answer.
    if (!WebConnectionGate::takeRequest(socket))
        return true;
    // The path stays percent-encoded, so "/api%2Fpair" is not taken for "/api/pair".
    const Request incoming{request.method(),
                           request.url().path(QUrl::FullyEncoded),
                           request.value("host"),
                           request.value("authorization"),
                           request.body(),
                           WebConnectionGate::peerOf(socket),
                           unmapped(socket->localAddress())};
    const WebReply reply = route(incoming, socket);
    // Status 0: answered later, by the power request under way.
    if (reply.status != 0)
        WebConnectionGate::answer(socket, reply, incoming.head());
    return true;
}

void WebRemoteServer::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    WebConnectionGate::answer(socket, WebReply::error(404, "not_found"));
}

WebReply WebRemoteServer::route(const Request& request, QTcpSocket* socket) {
    using Method = QHttpServerRequest::Method;
    // The limit comes first, so requests with a wrong Host use up the peer's bucket too. The Host
    // check stands before all routes, so a foreign name that resolves to this computer reaches
    // neither the page nor the API.
    if (!_rateLimiter.allow(request.peer.toString()))
        return WebReply::error(429, "too_many_requests").withHeader("Retry-After", "1");
    if (!namesThisComputer(request.host, request.local))
        return WebReply::error(421, "wrong_host");

    // HEAD is routed like GET; handleRequest() then tells answer() to send the head only.
    const bool readsOnly = request.method == Method::Get || request.method == Method::Head;
    if (WebPageFiles::isPagePath(request.path) || WebPageFiles::isTranslationPath(request.path)) {
        // Checked before the lookup, so a POST to a page path gets 405 even when its file is
        // missing.
        if (!readsOnly)
            return methodNotAllowed("GET, HEAD");
        const WebPageFiles::File* file = _page.find(request.path);
        if (!file)
            return WebReply::error(404, "not_found");
        WebReply reply;
        reply.contentType = file->contentType;
        reply.body = file->content;
        // The browser may keep a copy but has to ask again before using it, so an old page does
        // not hide a changed one.
        reply.cacheControl = "no-cache";
        return reply;
    }
    if (request.path == kPairPath) {
        if (request.method != Method::Post)
            return methodNotAllowed("POST");
        return pair(request);
    }
    if (request.path == kStatusPath) {
        if (!readsOnly)
            return methodNotAllowed("GET, HEAD");
        if (!authenticate(request))
            return WebReply::error(401, "unauthorized").withHeader("WWW-Authenticate", "Bearer");
        return status();
    }
    if (powerCommandForPath(request.path)) {
        if (request.method != Method::Post)
            return methodNotAllowed("POST");
        const std::optional<PairedBrowser> browser = authenticate(request);
        if (!browser)
            return WebReply::error(401, "unauthorized").withHeader("WWW-Authenticate", "Bearer");
        answerPower(socket, request, *browser);
        // From here the coroutine alone answers the socket; status 0 keeps handleRequest() from
        // sending a second reply.
        WebReply later;
        later.status = 0;
        return later;
    }
    return WebReply::error(404, "not_found");
}

WebReply WebRemoteServer::pair(const Request& request) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    const QJsonObject fields = document.object();
    const QJsonValue code = fields.value(QStringLiteral("code"));
    const QJsonValue name = fields.value(QStringLiteral("name"));
    // All of this is checked before redeem(), because a match uses the code up: a blank name must
    // not cost the user the code on display.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !code.isString() ||
        !name.isString() || PairedBrowserStore::cleanName(name.toString()).isEmpty())
        return WebReply::error(400, "bad_request");

    // A refused redeem() can still replace codes, when they had expired or the fifth wrong typed
    // code came in. Comparing the generation before and after shows it.
    const quint64 generation = _pairing.generation();
    const PairingSession::Outcome outcome = _pairing.redeem(code.toString());
    if (outcome != PairingSession::Outcome::paired) {
        if (_pairing.generation() != generation)
            Q_EMIT pairingCodesChanged();
        return WebReply::error(403, "pairing_refused");
    }
    const QString token = _browsers.pair(name.toString());
    // The store lists the oldest pairing first, so the new browser is the last. The codes have
    // changed here as well, but only this signal says so; a view that relies on signals has to
    // handle both.
    Q_EMIT browserPaired(_browsers.browsers().back());
    return WebReply::json(200, QJsonObject{{QStringLiteral("token"), token}});
}

WebReply WebRemoteServer::status() const {
    QJsonArray actions;
    // The words come from the contract's table, so a command added there is listed without a
    // change here.
    for (const contract::PowerCommand& command : contract::kPowerCommands)
        actions.append(actionWord(command));
    return WebReply::json(200, QJsonObject{{QStringLiteral("computer"), _backend.computerName()},
                                           {QStringLiteral("server"), _backend.serverStatus()},
                                           {QStringLiteral("version"), _backend.version()},
                                           {QStringLiteral("actions"), actions}});
}

std::optional<PairedBrowser> WebRemoteServer::authenticate(const Request& request) {
    const QString token = bearerToken(request.authorization);
    if (token.isEmpty())
        return std::nullopt;
    // The store sets the last use before browserUsed() goes out, so a listener already sees the
    // new time.
    std::optional<PairedBrowser> browser = _browsers.authenticate(token);
    if (browser)
        Q_EMIT browserUsed();
    return browser;
}

void WebRemoteServer::answerPower(QTcpSocket* socket, const Request& request, const PairedBrowser& browser) {
    // Not null, as route() has tested the same path. The coroutine keeps a reference, so the
    // command has to outlive this request.
    const contract::PowerCommand& command = *powerCommandForPath(request.path);
    const bool head = request.head();
    // `request` and `browser` end with the caller, so the values needed after the wait are
    // captured as copies. The captures live in the lambda object, which has to last until the
    // coroutine ends.
    launchGuarded([this, socket = QPointer<QTcpSocket>(socket), &command, head, ip = request.peer.toString(),
                   name = browser.name]() -> QCoro::Task<void> {
        // The backend may take longer than the gate's request time: takeRequest() has marked the
        // socket, so the deadline sends no 408.
        const WebRemoteBackend::PowerOutcome outcome =
            co_await _backend.requestPower(command.action, ip, name);
        // The connection went away during the wait. The action was handed over all the same; only
        // the reply is dropped.
        if (!socket)
            co_return;
        WebConnectionGate::answer(
            socket,
            outcome == WebRemoteBackend::PowerOutcome::accepted
                ? WebReply::json(202, QJsonObject{{QStringLiteral("accepted"), actionWord(command)}})
                : WebReply::error(503, "server_not_running"),
            head);
    });
}

// Reduces a Host value to its bare name or address and compares that; the port is ignored.
// "MyPC.local.:8080" becomes "mypc.local".
bool WebRemoteServer::namesThisComputer(const QByteArray& host, const QHostAddress& local) {
    QString name = QString::fromLatin1(host).trimmed().toLower();
    if (name.startsWith(u'[')) {
        const qsizetype end = name.indexOf(u']');
        if (end < 0)
            return false;
        const QStringView rest = QStringView(name).sliced(end + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        // In "[::1]:8080" the closing bracket is at index 4, so the 3 characters from index 1
        // remain: "::1".
        name = name.sliced(1, end - 1);
    } else if (const qsizetype colon = name.indexOf(u':'); colon >= 0) {
        if (name.indexOf(u':', colon + 1) >= 0)
            return false; // an IPv6 address must be in brackets
        name.truncate(colon);
    }
    // A final dot only marks a DNS name as complete; it is the same host.
    if (name.endsWith(u'.'))
        name.chop(1);
    // Refuses a missing Host, and keeps an empty name from matching an empty _hostName.
    if (name.isEmpty())
        return false;

    QHostAddress address;
    if (!address.setAddress(name))
        return name == u"localhost" || name == _hostName || name == _hostName + QStringLiteral(".local") ||
               (!_localName.isEmpty() && name == _localName);
    address = unmapped(address);
    // `local`, the address this connection came in on, is already unmapped. The two cheap tests
    // run before the interface list is needed.
    return address.isLoopback() || address == local || isInterfaceAddress(address);
}

// A hit is answered from the list whatever its age; only a miss can cause a new reading. An
// address the computer has just gained may therefore be refused for up to a second.
bool WebRemoteServer::isInterfaceAddress(const QHostAddress& address) {
    if (_interfaceAddresses.contains(address))
        return true;
    if (!_interfaceAddressesFresh.hasExpired())
        return false;
    _interfaceAddresses.clear();
    // An IPv6 address can carry its interface after "%": "fe80::1%en0" is stored as "fe80::1".
    for (const QHostAddress& own : QNetworkInterface::allAddresses())
        _interfaceAddresses.append(unmapped(QHostAddress(own.toString().section(u'%', 0, 0))));
    _interfaceAddressesFresh.setRemainingTime(kInterfaceRefreshMs);
    return _interfaceAddresses.contains(address);
}
