/*
 * Opens a fresh TCP connection for each power action, subscribes, sends the command and closes
 * again. Both messages carry the same prefix and version field, and each must be answered by an ok
 * line before the exchange goes on. A failed step leaves the result false, without telling the
 * caller which step it was.
 */
#include "app/services/webremote/DaemonPowerRelay.h"

#include "platform/SocketReads.h"

#include <QCoroAbstractSocket>
#include <QTcpSocket>
#include <string>

namespace {

const QByteArray kOk(contract::kOkReply.data(), qsizetype(contract::kOkReply.size()));
const QByteArray kHeartbeat(contract::kHeartbeat.data(), qsizetype(contract::kHeartbeat.size()));

QByteArray latin1(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Reads until a reply other than a heartbeat arrives; true when it is "ZELK:ok".
QCoro::Task<bool> awaitOk(QTcpSocket& socket, std::chrono::milliseconds timeout) {
    QByteArray received;
    while (true) {
        // TCP keeps no message boundaries: one read may bring several lines, or only part of one.
        // Complete lines are taken off the front, and a remainder stays in the buffer until its
        // newline arrives.
        qsizetype line;
        while ((line = received.indexOf('\n')) >= 0) {
            // The newline stays on the reply, so the constants compared with it must end in one
            // too.
            const QByteArray reply = received.first(line + 1);
            received.remove(0, line + 1);
            if (reply != kHeartbeat)
                co_return reply == kOk;
        }
        // The timeout applies to each wait for bytes, not to the whole answer; a heartbeat
        // therefore starts a new wait.
        if (!co_await waitForBytes(socket, timeout))
            co_return false;
        received += socket.readAll();
    }
}

} // namespace

DaemonPowerRelay::DaemonPowerRelay(QString appVersion, QHostAddress daemonHost)
    : _appVersion(std::move(appVersion))
    , _daemonHost(std::move(daemonHost)) {}

QString DaemonPowerRelay::versionField() const {
    QString version = QStringLiteral("web ") + _appVersion;
    // The protocol's fields are separated by colons.
    version.replace(u':', u'.');
    return version;
}

QCoro::Task<bool> DaemonPowerRelay::relay(int port, contract::PowerAction action) const {
    const contract::PowerCommand& command = contract::powerCommandFor(action);
    const QByteArray prefix = latin1(contract::kPrefix) + versionField().toUtf8() + ':';
    QTcpSocket socket;
    socket.connectToHost(_daemonHost, static_cast<quint16>(port));
    bool accepted = false;
    if (co_await qCoro(socket).waitForConnected(kStepTimeout)) {
        // One message per read on the daemon's side: the command waits for the subscription's reply.
        socket.write(prefix + latin1(contract::kSubscribeCommand));
        if (co_await awaitOk(socket, kStepTimeout)) {
            socket.write(prefix + latin1(command.command));
            accepted = co_await awaitOk(socket, kStepTimeout);
        }
    }
    socket.disconnectFromHost();
    // Closing first sends bytes that are still waiting. The socket is local to this coroutine, so
    // the wait keeps it alive for that, at most one more step. After a failed connection it is
    // usually unconnected already and the wait is skipped.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        co_await qCoro(socket).waitForDisconnected(kStepTimeout);
    co_return accepted;
}
