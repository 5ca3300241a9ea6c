#pragma once

#include "app/services/webremote/WebReply.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <chrono>

class QTcpSocket;

// The listener in front of the HTTP parser. It holds each connection until a whole request has
// arrived and only then hands it on, so a peer can make the parser hold no more than a small
// request: a head over kHeadBytes gets 431, a body over kBodyBytes 413 (told by Content-Length,
// before the body is read), a body without a length 411, a request not in the server's hands
// within the request time 408; the socket's buffer never holds more than one such request. Open
// connections are capped per address and in all; a connection over a cap is closed at once.
class WebConnectionGate : public QTcpServer {
    Q_OBJECT
public:
    struct Limits {
        qsizetype headBytes = 8 * 1024;
        qsizetype bodyBytes = 4 * 1024;
        std::chrono::milliseconds requestTime{10000};
        int connectionsPerAddress = 32;
        int connections = 512;
    };

    explicit WebConnectionGate(Limits limits, QObject* parent = nullptr);

    // The peer's address, an IPv4 peer of the dual-stack listener as plain IPv4.
    static QHostAddress peerOf(const QTcpSocket* socket);
    // Writes the reply and closes the connection once it is sent; a peer that does not take
    // it is let go after a moment.
    static void answer(QTcpSocket* socket, const WebReply& reply, bool headOnly = false);
    // The server has the connection's request in hand and answers it in its own time; until
    // then the request time no longer applies. Only the first request of a connection is.
    static bool takeRequest(QTcpSocket* socket);

    int openConnections() const { return _open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void inspect(QTcpSocket* socket);
    void handOver(QTcpSocket* socket);
    void refuse(QTcpSocket* socket, const WebReply& reply);
    void onDeadline(QTcpSocket* socket);
    void forget(const QString& address);

    Limits _limits;
    int _open = 0;
    QHash<QString, int> _openPerAddress;
};
