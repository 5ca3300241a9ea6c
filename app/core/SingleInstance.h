#pragma once

#include "platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <chrono>
#include <functional>

class ConnectionAcceptor;
class QTcpServer;
class QTcpSocket;

// Keeps one copy of the application per user: the first copy listens on a loopback port of its
// user; a later copy of the same user finds it there, asks it to show its window with "SHOW"
// and ends. Another user's copy listens on its own user's port and runs on its own.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 63291;
    static constexpr std::chrono::milliseconds kConnectTimeout{500};
    // A later copy says its word at once; a connection silent for longer holds a descriptor
    // for nothing.
    static constexpr std::chrono::milliseconds kIdleLimit{2000};
    // The first user account a desktop system makes: 1000 on Linux, 501 on macOS.
#ifdef Q_OS_MACOS
    static constexpr uint kFirstUserId = 501;
#else
    static constexpr uint kFirstUserId = 1000;
#endif

    // The port of the user `uid`: 63291 for the first user of the computer, the ports above it
    // for the others in the order of their ids (wrapping round after 65535).
    static quint16 portForUser(uint uid);
    // The ports of this computer's other users, as their accounts are listed.
    static QList<quint16> otherUsersPorts(uint uid);

    // Whether something listens on one of `ports` on the loopback address: a connection alone,
    // nothing sent, which a copy's listener ignores.
    static QCoro::Task<bool> anyListening(QList<quint16> ports);

    using ShowHandler = std::function<void()>;

    SingleInstance(quint16 port, ShowHandler onShow, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first copy; the listener then runs, or its failure to bind
    // has been printed. False after "SHOW" went to the running copy.
    QCoro::Task<bool> ensureSingleInstance();

    bool isListening() const;
    quint16 port() const {
        return _port;
    }

private:
    QCoro::Task<bool> sendShow();
    Result<void> startInstanceListener();
    void handleConnection(QTcpSocket* connection);

    const quint16 _port;
    ShowHandler _onShow;
    QTcpServer* _listener = nullptr;
    ConnectionAcceptor* _acceptor = nullptr;
};
