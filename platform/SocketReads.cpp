#include "platform/SocketReads.h"

#include <QCoroAbstractSocket>

QCoro::Task<bool> waitForBytes(QAbstractSocket& socket, std::chrono::milliseconds timeout) {
    if (socket.bytesAvailable() > 0)
        co_return true;
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_return false;
    // Also wakes when the connection closes; then only what came with the close counts.
    co_return co_await qCoro(socket).waitForReadyRead(timeout) && socket.bytesAvailable() > 0;
}
