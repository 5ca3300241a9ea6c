#include "app/core/SingleInstance.h"

#include "platform/ConsoleOutput.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const QByteArray kShowMessage = QByteArrayLiteral("SHOW");

} // namespace

SingleInstance::SingleInstance(quint16 port, ShowHandler onShow, QObject* parent)
    : QObject(parent)
    , _port(port)
    , _onShow(std::move(onShow)) {}

bool SingleInstance::isListening() const {
    return _listener && _listener->isListening();
}

QCoro::Task<bool> SingleInstance::ensureSingleInstance() {
    if (co_await sendShow())
        co_return false;
    const Result<void> listening = startInstanceListener();
    if (listening)
        co_return true;
    // Two copies started together both found no listener; the one that lost the bind hands
    // over to the one that won it instead of running as a second copy.
    if (co_await sendShow())
        co_return false;
    console::printLine(
        QStringLiteral("⚠️ Could not start single instance listener: %1").arg(listening.reason()));
    co_return true;
}

QCoro::Task<bool> SingleInstance::sendShow() {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
    // Awaiting only the connection would sit out the whole timeout when nobody listens, which is
    // every ordinary start: a refused connection ends the wait as soon as it is known.
    const QDeadlineTimer deadline(kConnectTimeout);
    while (socket.state() != QAbstractSocket::ConnectedState &&
           socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        co_await qCoro(&socket, &QAbstractSocket::stateChanged,
                       std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    if (socket.state() != QAbstractSocket::ConnectedState) {
        socket.abort();
        co_return false;
    }
    socket.write(kShowMessage);
    socket.flush();
    if (socket.bytesToWrite() > 0)
        co_await qCoro(socket).waitForBytesWritten(kConnectTimeout);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(kConnectTimeout);
    co_return true;
}

Result<void> SingleInstance::startInstanceListener() {
    auto* listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress(QHostAddress::LocalHost), _port)) {
        Failure failure{listener->errorString()};
        delete listener;
        return failure;
    }
    _listener = listener;
    connect(listener, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* connection = _listener->nextPendingConnection())
            handleConnection(connection);
    });
    return {};
}

void SingleInstance::handleConnection(QTcpSocket* connection) {
    connect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
    connect(connection, &QTcpSocket::readyRead, connection, [this, connection] {
        const QString text = QString::fromLatin1(connection->readAll()).trimmed();
        if (text == QLatin1String(kShowMessage) && _onShow)
            _onShow();
        // Whatever the chunk held, this connection is done.
        connection->disconnectFromHost();
        if (connection->state() == QAbstractSocket::UnconnectedState)
            connection->deleteLater();
    });
}
