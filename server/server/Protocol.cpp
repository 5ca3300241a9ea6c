/*
 * Works out what a client's bytes ask for and answers them. The first message is sorted by its
 * prefix: the old protocol gets one exchange and a close, while the new one is split into fields
 * and may subscribe the connection. A subscribed connection stays in a read loop that hands each
 * command on until a read fails. Power requests of both protocols meet in carryOut, and replies go
 * through safeWrite, which logs a failed write and lets the handler continue.
 */
#include "server/server/Protocol.h"

#include "contract/LogLines.h"
#include "contract/Protocol.h"
#include "contract/Text.h"
#include "server/commands/PowerCommands.h"
#include "server/logging/Logger.h"
#include "server/server/ClientManager.h"
#include "server/server/PeerAddress.h"
#include "server/server/Server.h"

namespace server {

namespace {

// Returns a pointer to the member function that carryOut calls on its PowerCommands object.
// carryOut does not check for null, so a new action needs a case here.
void (commands::PowerCommands::*operationFor(contract::PowerAction action))() {
    switch (action) {
    case contract::PowerAction::shutdown:
        return &commands::PowerCommands::ExecuteShutdown;
    case contract::PowerAction::restart:
        return &commands::PowerCommands::ExecuteRestart;
    case contract::PowerAction::sleep:
        return &commands::PowerCommands::ExecuteSleep;
    }
    return nullptr;
}

// Reply, log line, then the power operation.
asio::awaitable<void> carryOut(const contract::PowerCommand& request, bool legacy, Connection& conn,
                               const std::string& ip, logging::Logger& logger,
                               commands::PowerCommands& power) {
    // Awaited before the operation starts, because a shutdown or sleep could cut the connection
    // before the client has its answer. A failed reply does not stop the operation.
    co_await safeWrite(conn, legacy ? contract::kLegacyOkReply : contract::kOkReply, logger);
    logger.logMessage(contract::powerRequestLine(request, ip, legacy));
    (power.*operationFor(request.action))();
}

} // namespace

// bytes and ip are not copied here, so the caller must keep both alive until this coroutine ends,
// which for a subscriber is the whole session.
asio::awaitable<void> handleFirstMessage(std::shared_ptr<Connection> conn, std::string_view bytes,
                                         const std::string& ip, Server& server) {
    std::string_view message = contract::trimSpace(bytes);
    if (message.empty()) {
        conn->Close();
        co_return;
    }
    if (contract::hasNewProtocolPrefix(message))
        co_await HandleNewProtocol(conn, message, ip, server.Clients(), server.Logger(), server);
    else
        co_await HandleOldProtocol(conn, message, ip, server.Logger(), server.Power());
}

asio::awaitable<void> HandleNewProtocol(std::shared_ptr<Connection> conn, std::string_view message,
                                        const std::string& ip, ClientManager& clients,
                                        logging::Logger& logger, Server& server) {
    auto fields = contract::splitFields(message);
    // Guards the indexing below: version and command are the second and third fields. A message of
    // two fields is refused here, and fields after the third are ignored.
    if (fields.size() < 3) {
        co_await safeWrite(*conn, contract::kInvalidFormatReply, logger);
        conn->Close(); // nothing more is read from it; closing now keeps it from lingering
        co_return;
    }
    std::string_view version = fields[1];
    std::string_view command = fields[2];

    if (command == contract::kStatusCommand) {
        logger.logMessage(contract::statusCheckLine(ip));
        co_await safeWrite(*conn, contract::kOnlineReply, logger);
        conn->Close();
    } else if (command == contract::kSubscribeCommand) {
        // Replied before registering: once in the registry the connection can receive heartbeats,
        // and one could otherwise arrive ahead of this reply.
        co_await safeWrite(*conn, contract::kOkReply, logger);
        clients.Add(conn, ip, std::string(version));
        logger.logMessage(contract::deviceConnectedLine(ip, version));
        // Returns only when the session is over, having unregistered and closed the connection
        // itself.
        co_await listenForCommands(conn, ip, clients, logger, server.Power());
    } else if (command == contract::kStopServerCommand) {
        if (!isLoopbackPeer(ip)) {
            co_await safeWrite(*conn, contract::kUnauthorizedReply, logger);
            conn->Close();
            co_return;
        }
        // The reply must be finished before the stop is requested, since the stop watcher ends the
        // process without waiting for pending writes.
        co_await safeWrite(*conn, contract::kOkReply, logger);
        conn->Close();
        server.RequestStop();
    } else {
        // Only "subscribe" registers a connection, so a first message is never from a client.
        co_await safeWrite(*conn, contract::kMustSubscribeFirstReply, logger);
        conn->Close();
    }
}

asio::awaitable<void> HandleOldProtocol(std::shared_ptr<Connection> conn, std::string_view message,
                                        const std::string& ip, logging::Logger& logger,
                                        commands::PowerCommands& power) {
    if (message == contract::kLegacyStatusWord) {
        co_await safeWrite(*conn, contract::kLegacyOnlineReply, logger);
    } else if (auto* request = contract::findLegacyPowerCommand(message)) {
        // The true flag selects the legacy reply and is passed on to the log line.
        co_await carryOut(*request, true, *conn, ip, logger, power);
    } else {
        logger.logMessage(contract::unknownCommandLine(message, ip));
        co_await safeWrite(*conn, contract::kLegacyUnknownCommandReply, logger);
    }
    conn->Close();
}

asio::awaitable<void> listenForCommands(std::shared_ptr<Connection> conn, const std::string& ip,
                                        ClientManager& clients, logging::Logger& logger,
                                        commands::PowerCommands& power) {
    for (;;) {
        ReadResult read = co_await conn->Read();
        if (read.error)
            break;
        std::string_view message = contract::trimSpace(read.bytes);
        // Once subscribed, a message without the prefix or with fewer than three fields is skipped
        // without a reply and the connection stays open, unlike a first message.
        if (!contract::hasNewProtocolPrefix(message))
            continue;
        auto fields = contract::splitFields(message);
        if (fields.size() >= 3)
            co_await processCommand(*conn, fields[2], ip, logger, power);
    }
    // Null when a failed heartbeat has already removed the client and logged the disconnect, so
    // the line is not written twice.
    if (auto client = clients.Remove(*conn))
        logger.logMessage(contract::deviceDisconnectedLine(client->IP));
    conn->Close();
}

asio::awaitable<void> processCommand(Connection& conn, std::string_view command, const std::string& ip,
                                     logging::Logger& logger, commands::PowerCommands& power) {
    if (auto* request = contract::findPowerCommand(command)) {
        co_await carryOut(*request, false, conn, ip, logger, power);
    } else if (command == contract::kStatusCommand || command == contract::kSubscribeCommand) {
        // The connection is already registered here, so a repeated subscribe is just acknowledged
        // and adds no second entry.
        co_await safeWrite(conn, contract::kOkReply, logger);
    } else {
        logger.logMessage(contract::unknownCommandLine(command, ip));
        co_await safeWrite(conn, contract::kUnknownCommandReply, logger);
    }
}

// The caller does not learn of a failure.
asio::awaitable<void> safeWrite(Connection& conn, std::string_view text, logging::Logger& logger) {
    if (auto error = co_await conn.Write(text))
        logger.Print("⚠️ Write error: " + error.message() + "\n");
}

} // namespace server
