#pragma once

#include "platform/Result.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

class QTcpServer;
class QTcpSocket;

// Keeps one copy of the application per machine: the first copy listens on a fixed loopback
// port; a later copy finds it there, asks it to show its window with "SHOW" and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 63291;
    static constexpr std::chrono::milliseconds kConnectTimeout{500};

    using ShowHandler = std::function<void()>;

    SingleInstance(quint16 port, ShowHandler onShow, QObject* parent = nullptr);

    // True when this process is the first copy; the listener then runs, or its failure to bind
    // has been printed. False after "SHOW" went to the running copy.
    QCoro::Task<bool> ensureSingleInstance();

    bool isListening() const;
    quint16 port() const { return _port; }

private:
    QCoro::Task<bool> sendShow();
    Result<void> startInstanceListener();
    void handleConnection(QTcpSocket* connection);

    const quint16 _port;
    ShowHandler _onShow;
    QTcpServer* _listener = nullptr;
};
