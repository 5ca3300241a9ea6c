#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace halvane::test {

// Stands in for the daemon on a loopback port: answers the status word "checkServerStatus" with
// "online" and closes, as the daemon does, while `answering` says so; keeps every other message
// (the stop message) once its connection has closed.
class FakeDaemonListener : public QObject {
public:
    FakeDaemonListener() {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = _server.nextPendingConnection())
                serve(peer);
        });
        // A probe that came while silent is answered once the daemon answers (as a daemon that
        // comes up behind the port would).
        _waiting.setInterval(10);
        connect(&_waiting, &QTimer::timeout, this, [this] {
            for (auto it = _received.begin(); it != _received.end(); ++it)
                answerIfAsked(it.key(), it.value());
        });
        _waiting.start();
    }

    int port() const { return _server.serverPort(); }
    bool isListening() const { return _server.isListening(); }
    // Connections are still taken, but a silent daemon never answers them.
    void setAnswering(std::function<bool()> answering) { _answering = std::move(answering); }
    void setAnswering(bool answering) {
        _answering = [answering] {
            return answering;
        };
    }

    // Takes each connection and closes it at once, as a daemon on its way down does.
    void setHangingUp(bool hangingUp) { _hangingUp = hangingUp; }

    // What arrived on connections other than status probes, one entry per connection.
    const QList<QByteArray>& messages() const { return _messages; }
    int probesAnswered() const { return _probesAnswered; }

private:
    static QByteArray probe() { return QByteArrayLiteral("checkServerStatus"); }

    void serve(QTcpSocket* peer) {
        if (_hangingUp) {
            peer->disconnectFromHost();
            peer->deleteLater();
            return;
        }
        connect(peer, &QTcpSocket::readyRead, this, [this, peer] {
            QByteArray& received = _received[peer];
            received += peer->readAll();
            answerIfAsked(peer, received);
        });
        connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
            const QByteArray received = _received.take(peer) + peer->readAll();
            if (!received.isEmpty() && received != probe())
                _messages.append(received);
            peer->deleteLater();
        });
    }

    void answerIfAsked(QTcpSocket* peer, QByteArray& received) {
        if (received != probe() || !_answering())
            return;
        ++_probesAnswered;
        received.clear();
        peer->write("online");
        peer->disconnectFromHost();
    }

    QHash<QTcpSocket*, QByteArray> _received;
    QTimer _waiting;
    bool _hangingUp = false;
    std::function<bool()> _answering = [] {
        return true;
    };
    QList<QByteArray> _messages;
    int _probesAnswered = 0;
    // Last, so it goes first: its connections must not report to members already gone.
    QTcpServer _server;
};

} // namespace halvane::test
