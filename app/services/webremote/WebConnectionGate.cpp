#include "app/services/webremote/WebConnectionGate.h"

#include <QByteArrayView>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr QByteArrayView kHeadEnd = "\r\n\r\n";
const char* const kDeadlineName = "requestDeadline";
// Set on a socket whose request the server has taken.
const char* const kTaken = "halvaneRequestTaken";
// How long a peer has to take an answer before the connection is dropped.
constexpr std::chrono::seconds kLinger{2};

void stopDeadline(QTcpSocket* socket) {
    if (auto* deadline = socket->findChild<QTimer*>(QLatin1String(kDeadlineName)))
        deadline->stop();
}
// Room for one whole request and a little more, so a head over the limit shows as such.
constexpr qsizetype kSlack = 1024;

// The value of header `name` in `head` (case-insensitive name), or null.
QByteArray headerValue(QByteArrayView head, QByteArrayView name) {
    qsizetype lineStart = head.indexOf("\r\n");
    while (lineStart >= 0 && lineStart < head.size()) {
        lineStart += 2;
        qsizetype lineEnd = head.indexOf("\r\n", lineStart);
        if (lineEnd < 0)
            lineEnd = head.size();
        const QByteArrayView line = head.sliced(lineStart, lineEnd - lineStart);
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed().toByteArray();
        lineStart = lineEnd;
    }
    return {};
}

} // namespace

WebConnectionGate::WebConnectionGate(Limits limits, QObject* parent)
    : QTcpServer(parent)
    , _limits(limits) {}

QHostAddress WebConnectionGate::peerOf(const QTcpSocket* socket) {
    const QHostAddress peer = socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : peer;
}

void WebConnectionGate::answer(QTcpSocket* socket, const WebReply& reply, bool headOnly) {
    stopDeadline(socket);
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(reply.serialize(headOnly));
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        QTimer::singleShot(kLinger, socket, [socket] { socket->abort(); });
}

bool WebConnectionGate::takeRequest(QTcpSocket* socket) {
    if (socket->property(kTaken).toBool())
        return false;
    socket->setProperty(kTaken, true);
    return true;
}

void WebConnectionGate::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString address = peerOf(socket).toString();
    if (_open >= _limits.connections || _openPerAddress.value(address) >= _limits.connectionsPerAddress) {
        socket->abort();
        delete socket;
        return;
    }
    ++_open;
    ++_openPerAddress[address];
    connect(socket, &QObject::destroyed, this, [this, address] { forget(address); });
    // A peer may send faster than we read; the socket takes no more than one request.
    socket->setReadBufferSize(_limits.headBytes + _limits.bodyBytes + kSlack);

    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    deadline->setObjectName(QLatin1String(kDeadlineName));
    connect(deadline, &QTimer::timeout, socket, [this, socket] { onDeadline(socket); });
    deadline->start(_limits.requestTime);

    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError error) {
        // The peer's reset or a failed write: the connection is done with.
        if (error != QAbstractSocket::SocketTimeoutError)
            socket->deleteLater();
    });
    inspect(socket);
}

void WebConnectionGate::inspect(QTcpSocket* socket) {
    const qsizetype available = socket->bytesAvailable();
    if (available == 0)
        return;
    const QByteArray buffered = socket->peek(_limits.headBytes + _limits.bodyBytes + kSlack);
    const qsizetype headEnd = buffered.indexOf(kHeadEnd);
    if (headEnd < 0 || headEnd + kHeadEnd.size() > _limits.headBytes) {
        if (buffered.size() >= _limits.headBytes)
            refuse(socket, WebReply::error(431, "headers_too_large"));
        return;
    }
    const QByteArrayView head = QByteArrayView(buffered).first(headEnd + 2);
    if (!headerValue(head, "Transfer-Encoding").isNull()) {
        refuse(socket, WebReply::error(411, "length_required"));
        return;
    }
    qsizetype bodyLength = 0;
    if (const QByteArray length = headerValue(head, "Content-Length"); !length.isNull()) {
        bool ok = false;
        bodyLength = length.toLongLong(&ok);
        if (!ok || bodyLength < 0) {
            refuse(socket, WebReply::error(400, "bad_request"));
            return;
        }
    }
    if (bodyLength > _limits.bodyBytes) {
        refuse(socket, WebReply::error(413, "body_too_large"));
        return;
    }
    if (buffered.size() < headEnd + kHeadEnd.size() + bodyLength)
        return; // more to come
    handOver(socket);
}

// The deadline runs on after the hand-over: the parser may still find the request incomplete
// (empty lines before it, say) and wait for more.
void WebConnectionGate::handOver(QTcpSocket* socket) {
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QPointer<QTcpSocket> alive(socket);
    // The HTTP server takes the connection from the queue at once and reads what is buffered.
    addPendingConnection(socket);
    if (alive)
        Q_EMIT socket->readyRead();
}

void WebConnectionGate::refuse(QTcpSocket* socket, const WebReply& reply) {
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Nothing more of this connection reaches the parser.
    socket->setProperty(kTaken, true);
    answer(socket, reply);
}

void WebConnectionGate::onDeadline(QTcpSocket* socket) {
    if (!socket->property(kTaken).toBool())
        refuse(socket, WebReply::error(408, "request_timeout"));
}

void WebConnectionGate::forget(const QString& address) {
    --_open;
    if (const auto count = _openPerAddress.find(address); count != _openPerAddress.end() && --*count <= 0)
        _openPerAddress.erase(count);
}
