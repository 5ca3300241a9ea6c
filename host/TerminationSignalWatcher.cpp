/*
 * Carries SIGTERM from signal context to the event loop through a process-wide socket pair. The
 * handler writes a byte, the notifier wakes readSignal, and that emits terminationRequested. The
 * order of set-up and its reverse in the destructor keep the handler from meeting closed sockets.
 */
#include "host/TerminationSignalWatcher.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace host {

namespace {

// [0] written by the handler, [1] read on the event loop.
int signalSockets[2] = {-1, -1};
struct sigaction previousHandler;

void onTerminationSignal(int) {
    // Only async-signal-safe calls may stand here. The interrupted code may be about to read
    // errno, so write must not change it.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair for SIGTERM");
    // Neither end blocks (a full pair drops the byte; one pending is enough) nor reaches children.
    for (const int socket : signalSockets) {
        ::fcntl(socket, F_SETFD, FD_CLOEXEC);
        ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    }
    _notifier = std::make_unique<QSocketNotifier>(signalSockets[1], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignal);

    // Installed last: from here on a signal may arrive, and it needs both sockets.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls the signal interrupts resume where they can, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousHandler);
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
    ::sigaction(SIGTERM, &previousHandler, nullptr);
    // The notifier goes before its socket is closed, so that it does not watch a dead descriptor.
    _notifier.reset();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TerminationSignalWatcher::readSignal() {
    char bytes[16];
    bool received = false;
    // Drains the socket until the non-blocking read finds nothing. With 20 bytes pending it reads
    // 16, then 4, and the signal is still emitted once.
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0)
        received = true;
    if (received)
        Q_EMIT terminationRequested();
}

} // namespace host
