#include "app/core/SingleInstance.h"

#include "platform/ConnectionAcceptor.h"
#include "platform/ConsoleOutput.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <pwd.h>
#include <sys/types.h>

namespace {

const QByteArray kShowMessage = QByteArrayLiteral("SHOW");
// While connections hold every descriptor, the next attempt to accept.
constexpr std::chrono::milliseconds kAcceptRetryDelay{250};

} // namespace

SingleInstance::SingleInstance(quint16 port, ShowHandler onShow, QObject* parent)
    : QObject(parent)
    , _port(port)
    , _onShow(std::move(onShow)) {}

SingleInstance::~SingleInstance() {
    // The acceptor watches the listener's descriptor, so it goes first.
    delete _acceptor;
    _acceptor = nullptr;
}

quint16 SingleInstance::portForUser(uint uid) {
    constexpr uint ports = 65536 - kDefaultPort;
    // Unsigned arithmetic wraps, so ids below the first user's come after the others.
    return static_cast<quint16>(kDefaultPort + (uid - kFirstUserId) % ports);
}

QList<quint16> SingleInstance::otherUsersPorts(uint uid) {
    QList<quint16> ports;
    const quint16 own = portForUser(uid);
    setpwent();
    while (const passwd* account = getpwent()) {
        // People's accounts; system accounts run no desktop. 65534 is "nobody".
        if (account->pw_uid < kFirstUserId || account->pw_uid >= 65534 || account->pw_uid == uid)
            continue;
        const quint16 port = portForUser(account->pw_uid);
        if (port != own && !ports.contains(port))
            ports << port;
    }
    endpwent();
    return ports;
}

QCoro::Task<bool> SingleInstance::anyListening(QList<quint16> ports) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (const quint16 port : ports) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }
    // A refused connection is known at once on the loopback address; the deadline only bounds
    // the wait for one that neither connects nor fails.
    const QDeadlineTimer deadline(kConnectTimeout);
    while (!deadline.hasExpired()) {
        bool pending = false;
        for (const auto& socket : sockets) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                co_return true;
            pending |= socket->state() != QAbstractSocket::UnconnectedState;
        }
        if (!pending)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    co_return false;
}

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
    _acceptor = new ConnectionAcceptor(*listener, kAcceptRetryDelay, this);
    connect(_acceptor, &ConnectionAcceptor::accepted, this, &SingleInstance::handleConnection);
    connect(_acceptor, &ConnectionAcceptor::failed, this, [](int error) {
        console::printLine(
            QStringLiteral("⚠️ Single instance listener paused: %1").arg(qt_error_string(error)));
    });
    return {};
}

void SingleInstance::handleConnection(QTcpSocket* connection) {
    connection->setParent(this);
    // The word is four bytes; more is never kept.
    connection->setReadBufferSize(kShowMessage.size() + 2);
    auto* idle = new QTimer(connection);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, connection, &QTcpSocket::abort);
    idle->start(kIdleLimit);
    connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
        connection->deleteLater();
        if (_acceptor)
            _acceptor->descriptorFreed();
    });
    connect(connection, &QTcpSocket::readyRead, connection, [this, connection] {
        const QString text = QString::fromLatin1(connection->readAll()).trimmed();
        if (text == QLatin1String(kShowMessage) && _onShow)
            _onShow();
        // Whatever the chunk held, this connection is done.
        connection->disconnectFromHost();
    });
}
