#pragma once

#include <QObject>

class TcpServerService;

// Prints every line of the server's log as "📜 <line>" on standard output, so tests of the whole
// program can read the log the window shows, in any build type. Used by the test build only.
class ServerLogPrinter : public QObject {
    Q_OBJECT
public:
    explicit ServerLogPrinter(const TcpServerService& server, QObject* parent = nullptr);
};
