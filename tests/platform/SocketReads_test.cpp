/*
 * Checks waiting for socket bytes against real loopback connections. A small server runs a given
 * action on each connection, and a coroutine reads in the way clients do, waiting and draining in
 * turn until a wait answers false. The cases cover a peer that closes, one that stays silent and
 * one that answers late.
 */
#include "platform/SocketReads.h"
#include "tests/support/Async.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// A loopback peer that does `act` with each connection it takes.
class Peer {
public:
    explicit Peer(std::function<void(QTcpSocket&)> act) {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost));
        // The handler captures this, which holds because the connection ends with _server, a
        // member of the same object.
        QObject::connect(&_server, &QTcpServer::newConnection, [this, act = std::move(act)] {
            // One signal may stand for several queued connections, so the queue is emptied until
            // it gives null. The sockets belong to the server and live as long as the Peer.
            while (QTcpSocket* socket = _server.nextPendingConnection())
                act(*socket);
        });
    }
    quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
};

// Everything the peer sends, read the way our clients read: until no more bytes come.
QCoro::Task<QByteArray> readToTheEnd(QTcpSocket& socket, int& waits) {
    QByteArray received;
    while (co_await waitForBytes(socket, 2s)) {
        received += socket.readAll();
        // A wait that answers true with nothing to read would loop here for ever.
        if (++waits > 100)
            break;
    }
    // Picks up bytes that are still buffered when the last wait answers false.
    co_return received + socket.readAll();
}

} // namespace

TEST(SocketReadsTest, APeerThatClosesEndsTheReadWithWhatItSent) {
    struct Case {
        const char* name;
        QByteArray sent;
    };
    for (const Case& c : {Case{"closes without a word", {}}, Case{"answers in part and closes", "ZELK:onl"},
                          Case{"answers and closes", "ZELK:online\n"}}) {
        SCOPED_TRACE(c.name);
        Peer peer([sent = c.sent](QTcpSocket& socket) {
            socket.write(sent);
            socket.disconnectFromHost();
        });
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, peer.port());
        ASSERT_TRUE(socket.waitForConnected(2000));
        // Lets the close arrive before the first wait, so the read starts on a socket that is
        // already disconnected but may still hold the answer.
        ASSERT_TRUE(spinUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
        int waits = 0;
        EXPECT_EQ(await(readToTheEnd(socket, waits)), c.sent);
        // One wait may report the buffered bytes; the next has to answer false. With nothing sent,
        // even the first does.
        EXPECT_LE(waits, 1);
    }
}

TEST(SocketReadsTest, ASilentPeerEndsTheWaitAtItsLimit) {
    Peer peer([](QTcpSocket&) {});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, peer.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    EXPECT_FALSE(await(waitForBytes(socket, 50ms)));
    // Running out of time ends only the wait; the connection stays open for the caller.
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST(SocketReadsTest, BytesThatArriveWhileWaitingEndTheWait) {
    Peer peer([](QTcpSocket& socket) {
        // The socket is the timer's context, so the write is dropped if the socket is gone by
        // then.
        QTimer::singleShot(50, &socket, [&socket] { socket.write("ZELK:ok\n"); });
    });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, peer.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    EXPECT_TRUE(await(waitForBytes(socket, 5s)));
    EXPECT_EQ(socket.readAll(), "ZELK:ok\n");
}
