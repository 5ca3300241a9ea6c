#include "platform/ConnectionAcceptor.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Attempts to accept in one turn of the event loop; what still waits is taken in the next turn.
constexpr int acceptBatchSize = 64;

// Linux hands on a waiting connection's network failure as the failure to accept it: that
// connection is lost, the listener is fine.
bool isLostConnection(int error) {
    switch (error) {
    case ECONNABORTED:
    case EPROTO:
    case EPERM: // refused by a firewall rule
    case ENOPROTOOPT:
    case EOPNOTSUPP:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
#ifdef ENONET
    case ENONET:
#endif
        return true;
    default:
        return false;
    }
}

// A descriptor for the next waiting connection, non-blocking and closed on exec (power
// programs are started from this process); -1 with errno set when there is none.
int acceptDescriptor(int listener) {
#ifdef __linux__
    return ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
    const int descriptor = ::accept(listener, nullptr, nullptr);
    if (descriptor >= 0) {
        ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    }
    return descriptor;
#endif
}

} // namespace

ConnectionAcceptor::ConnectionAcceptor(QTcpServer& listener, std::chrono::milliseconds retryDelay,
                                       QObject* parent)
    : QObject(parent)
    , _listening(static_cast<int>(listener.socketDescriptor()))
    , _notifier(new QSocketNotifier(QSocketNotifier::Read, this)) {
    listener.pauseAccepting();
    // Set up through member calls, which also prime the sanitizer build's type check: its first
    // check of a type needs a descriptor, and there may be none left when accepting fails.
    _notifier->setSocket(_listening);
    _notifier->setEnabled(true);
    connect(_notifier, &QSocketNotifier::activated, this, &ConnectionAcceptor::acceptWaiting);
    _retry.setSingleShot(true);
    _retry.setInterval(retryDelay);
    connect(&_retry, &QTimer::timeout, this, &ConnectionAcceptor::resume);
}

ConnectionAcceptor::~ConnectionAcceptor() {
    // The notifier goes before the descriptor it watches.
    delete _notifier;
}

void ConnectionAcceptor::descriptorFreed() {
    if (_failing)
        resume();
}

void ConnectionAcceptor::acceptWaiting() {
    const QPointer<ConnectionAcceptor> alive(this);
    for (int attempt = 0; attempt < acceptBatchSize && alive; ++attempt) {
        const int descriptor = acceptDescriptor(_listening);
        if (descriptor < 0) {
            const int error = errno;
            if (error == EINTR || isLostConnection(error))
                continue;
            if (error == EAGAIN || error == EWOULDBLOCK)
                _failing = false; // nothing waits any more
            else
                onFailure(error);
            return;
        }
        auto* connection = new QTcpSocket;
        if (!connection->setSocketDescriptor(descriptor)) {
            ::close(descriptor);
            delete connection;
            continue;
        }
        Q_EMIT accepted(connection);
    }
}

void ConnectionAcceptor::onFailure(int error) {
    _notifier->setEnabled(false);
    _retry.start();
    if (_failing)
        return;
    _failing = true;
    Q_EMIT failed(error);
}

void ConnectionAcceptor::resume() {
    _retry.stop();
    _notifier->setEnabled(true);
}
