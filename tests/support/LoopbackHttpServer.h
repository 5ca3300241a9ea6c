/*
 * Gives a test a real HTTP endpoint on the loopback interface. Bytes from all connections collect
 * in one buffer, and the first end of header seen there calls the callback, once in the server's
 * life. Everything after construction needs a running Qt event loop.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace halvane::test {

// A loopback HTTP server whose every connection is served by `respond` once the request's
// header has arrived.
class LoopbackServer {
public:
    using Respond = std::function<void(QTcpSocket& socket)>;

    explicit LoopbackServer(Respond respond)
        : _respond(std::move(respond)) {
        // Port 0 lets the system pick a free port, so parallel tests do not collide; url() reads
        // it back.
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _request += socket->readAll();
                    // readyRead may deliver a header in pieces, so the blank line is sought in
                    // everything received so far. A request body may still be arriving.
                    if (_request.contains("\r\n\r\n") && !_answered) {
                        _answered = true;
                        _respond(*socket);
                    }
                });
            }
        });
    }

    QUrl url(const QString& path = "/latest_version_mac.txt") const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }
    const QByteArray& request() const { return _request; }

private:
    Respond _respond;
    QTcpServer _server;
    QByteArray _request;
    bool _answered = false;
};

inline LoopbackServer::Respond answer(int status, const QByteArray& reason, const QByteArray& body) {
    return [=](QTcpSocket& socket) {
        socket.write("HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written.
        socket.disconnectFromHost();
    };
}

} // namespace halvane::test
