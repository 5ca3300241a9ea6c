#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// Accepts the connections of a listening QTcpServer in its place. Qt's listener keeps the first
// error it meets: once it has seen "nothing more to accept", it takes running out of descriptors
// for a passing condition, never says so and tries again at every turn of the event loop (or,
// before that, stops accepting for good). This one pauses, says so once, and tries again after a
// delay, or at once when its owner has closed a connection.
//
// It must go before the listener closes: it watches the listener's descriptor.
class ConnectionAcceptor : public QObject {
    Q_OBJECT
public:
    ConnectionAcceptor(QTcpServer& listener, std::chrono::milliseconds retryDelay, QObject* parent = nullptr);
    ~ConnectionAcceptor() override;

    // One of the owner's connections has closed: its descriptor is free for a waiting one.
    void descriptorFreed();

Q_SIGNALS:
    // A new connection, non-blocking and closed on exec, without a parent: the receiver owns it.
    void accepted(QTcpSocket* connection);
    // Accepting failed with `error` (an errno value), said once until nothing waits any more.
    void failed(int error);

private:
    void acceptWaiting();
    void onFailure(int error);
    void resume();

    const int _listening;
    QSocketNotifier* _notifier;
    // Accepting paused after a failure, until this fires or a descriptor is freed.
    QTimer _retry;
    // From a failure to accept until nothing waits any more.
    bool _failing = false;
};
