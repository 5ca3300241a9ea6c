#pragma once

#include <QString>
#include <chrono>

class QTcpSocket;

// A subscribed phone in the in-app server's registry. The server owns the connection; the
// entry only points at it, and the connection is also the entry's key.
struct ConnectedClient {
    using Clock = std::chrono::system_clock;

    QTcpSocket* socket = nullptr;
    // Peer address text, as the log lines show it.
    QString ip;
    Clock::time_point connectedAt;
    // Set at subscribe and after every heartbeat that could be written.
    Clock::time_point lastActive;
};
