/*
 * Subscribes to the server's log stream with itself as the listener's context and prints each
 * entry's message.
 */
#include "app/core/ServerLogPrinter.h"

#include "app/services/server/TcpServerService.h"
#include "platform/ConsoleOutput.h"

ServerLogPrinter::ServerLogPrinter(const TcpServerService& server, QObject* parent)
    : QObject(parent) {
    server.logStream().listen(
        this, [](const LogEntry& entry) { console::printLine(QStringLiteral("📜 ") + entry.message()); });
}
