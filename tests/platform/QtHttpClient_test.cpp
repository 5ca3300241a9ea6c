/*
 * Checks the HTTP client against servers on the loopback interface, each given a function that
 * plays the server's side on the socket. answer() sends a fixed response, trickle() a slow one and
 * flood() one without end. A complete response, a 404 included, comes back through await; a missed
 * deadline, an exceeded size cap or a port without a listener comes out of await as an HttpError.
 */
#include "platform/QtHttpClient.h"
#include "tests/support/Async.h"
#include "tests/support/LoopbackHttpServer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using halvane::test::answer;
using halvane::test::await;
using halvane::test::LoopbackServer;
using namespace std::chrono_literals;

namespace {

// 65536 bytes, the figure the size error below spells out; changing one means changing the other.
constexpr qint64 kCap = 64 * 1024;

// Sends the header, then one byte of the body every `interval`.
LoopbackServer::Respond trickle(const QByteArray& body, std::chrono::milliseconds interval) {
    // Captured by value: the function is called after trickle() has returned.
    return [=](QTcpSocket& socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n");
        // A child of the socket, so it goes when the socket does.
        auto* timer = new QTimer(&socket);
        // The slot's captured copies are constant, so the count of bytes sent lives behind a
        // shared pointer.
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, &socket, [=, s = QPointer<QTcpSocket>(&socket)] {
            if (!s)
                return;
            s->write(body.mid(*sent, 1));
            // The close follows the last byte: "2.10.0" takes six ticks, and the sixth stops the
            // timer.
            if (++*sent == body.size()) {
                timer->stop();
                s->disconnectFromHost();
            }
        });
        timer->start(interval);
    };
}

} // namespace

TEST(QtHttpClientTest, A200GivesStatusAndBody) {
    LoopbackServer server(answer(200, "OK", "2.3.1\n"));
    QtHttpClient client;
    const HttpResponse response = await(client.get(server.url(), 5s, kCap));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "2.3.1\n");
    EXPECT_TRUE(server.request().startsWith("GET /latest_version_mac.txt HTTP/1.1\r\n"))
        << server.request().constData();
}

TEST(QtHttpClientTest, A404IsAResponseNotAFailure) {
    LoopbackServer server(answer(404, "Not Found", "<html>missing</html>"));
    QtHttpClient client;
    const HttpResponse response = await(client.get(server.url(), 5s, kCap));
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(response.body, "<html>missing</html>");
}

TEST(QtHttpClientTest, AServerThatNeverAnswersFailsAtTheDeadline) {
    LoopbackServer server([](QTcpSocket&) {});
    QtHttpClient client;
    try {
        await(client.get(server.url(), 5s, kCap));
        FAIL() << "no error";
    } catch (const HttpError& error) {
        EXPECT_STREQ(error.what(), qPrintable(QStringLiteral("no complete response from %1 within 5000 ms")
                                                  .arg(server.url().toDisplayString())));
    }
}

TEST(QtHttpClientTest, ASlowBodyWithinTheDeadlineArrivesWhole) {
    LoopbackServer server(trickle("2.10.0", 50ms));
    QtHttpClient client;
    const HttpResponse response = await(client.get(server.url(), 5s, kCap));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "2.10.0");
}

// 40 bytes sent 100 ms apart need about 4 s, so the 1 s deadline falls near the tenth.
TEST(QtHttpClientTest, ABodyThatKeepsComingPastTheDeadlineFails) {
    // Never silent for long, so only an overall deadline stops it.
    LoopbackServer server(trickle(QByteArray(40, 'x'), 100ms));
    QtHttpClient client;
    EXPECT_THROW(await(client.get(server.url(), 1s, kCap)), HttpError);
}

TEST(QtHttpClientTest, NoListenerFails) {
    // Port 0 lets the system pick a free port. It is read before close(), while the server still
    // knows it, and afterwards the probe no longer listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort()));
    probe.close();
    QtHttpClient client;
    EXPECT_THROW(await(client.get(url, 5s, kCap)), HttpError);
}

// A body that never ends, sent as fast as the socket takes it, with or without announcing a size.
LoopbackServer::Respond flood(bool announceLength) {
    return [=](QTcpSocket& socket) {
        socket.write(announceLength ? "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n"
                                    : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        const QByteArray chunk(16 * 1024, 'x');
        auto refill = [s = QPointer<QTcpSocket>(&socket), chunk] {
            // write() only queues, so without the limit of 4 times 16 KiB waiting, 64 KiB in all,
            // this loop would not give control back while the socket stays connected.
            while (s && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * chunk.size())
                s->write(chunk);
        };
        QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, refill);
        refill();
    };
}

TEST(QtHttpClientTest, ABodyLargerThanTheCapIsAbortedAtTheCap) {
    // With an announced length of 1000000000 the size is known from the header; without one the
    // bytes have to be counted. The error is the same.
    for (const bool announced : {true, false}) {
        LoopbackServer server(flood(announced));
        QtHttpClient client;
        try {
            // A long deadline, so that the cap is what ends the request.
            await(client.get(server.url(), 20s, kCap));
            FAIL() << "no error, announced " << announced;
        } catch (const HttpError& error) {
            EXPECT_STREQ(error.what(),
                         qPrintable(QStringLiteral("the response from %1 is larger than 65536 bytes")
                                        .arg(server.url().toDisplayString())))
                << "announced " << announced;
        }
    }
}

TEST(QtHttpClientTest, ABodyOfExactlyTheCapArrivesWhole) {
    // The cap is inclusive: a body of 65536 bytes passes.
    const QByteArray body(kCap, 'v');
    LoopbackServer server(answer(200, "OK", body));
    QtHttpClient client;
    EXPECT_EQ(await(client.get(server.url(), 5s, kCap)).body, body);
}
