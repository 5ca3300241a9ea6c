#include "server/server/Protocol.h"

#include "server/commands/PowerCommands.h"
#include "server/logging/Logger.h"
#include "server/server/ClientManager.h"
#include "server/server/Server.h"
#include "server/server/Text.h"

#include <algorithm>
#include <span>

namespace server {

namespace {

constexpr std::string_view kOk = "ZELK:ok\n";
constexpr std::string_view kOnline = "ZELK:online\n";
constexpr std::string_view kInvalidFormat = "ZELK:error:invalid_format\n";
constexpr std::string_view kMustSubscribeFirst = "ZELK:error:must_subscribe_first\n";
constexpr std::string_view kUnknownCommand = "ZELK:error:unknown_command\n";
constexpr std::string_view kUnauthorized = "ZELK:error:unauthorized\n";

constexpr std::string_view kLegacyOk = "ok";
constexpr std::string_view kLegacyOnline = "online";
constexpr std::string_view kLegacyUnknownCommand = "error:unknown_command";

constexpr std::string_view kUnknownCommandLine = "[?] Unknown command \"%s\" from %s";

// A command that ends in a power operation: reply, this log line, then the operation.
struct PowerRequest {
    std::string_view command;
    std::string_view logLine;
    void (commands::PowerCommands::*operation)();
};

constexpr PowerRequest kPowerRequests[] = {
    {"shutdown", "[POWER] SHUTDOWN requested by %s", &commands::PowerCommands::ExecuteShutdown},
    {"restart", "[RESTART] RESTART requested by %s", &commands::PowerCommands::ExecuteRestart},
    {"sleep", "[SLEEP] SLEEP requested by %s", &commands::PowerCommands::ExecuteSleep},
};

constexpr PowerRequest kLegacyPowerRequests[] = {
    {"Shutdown", "[POWER] SHUTDOWN requested by %s (legacy)", &commands::PowerCommands::ExecuteShutdown},
    {"Restart", "[RESTART] RESTART requested by %s (legacy)", &commands::PowerCommands::ExecuteRestart},
    {"Sleep", "[SLEEP] SLEEP requested by %s (legacy)", &commands::PowerCommands::ExecuteSleep},
};

const PowerRequest* findRequest(std::span<const PowerRequest> requests, std::string_view command) {
    auto found = std::ranges::find(requests, command, &PowerRequest::command);
    return found == requests.end() ? nullptr : &*found;
}

asio::awaitable<void> carryOut(const PowerRequest& request, std::string_view reply, Connection& conn,
                               const std::string& ip, logging::Logger& logger,
                               commands::PowerCommands& power) {
    co_await safeWrite(conn, reply, logger);
    logger.Log(request.logLine, ip);
    (power.*request.operation)();
}

} // namespace

asio::awaitable<void> handleFirstMessage(std::shared_ptr<Connection> conn, std::string_view bytes,
                                         const std::string& ip, Server& server) {
    std::string_view message = trimSpace(bytes);
    if (message.empty()) {
        conn->Close();
        co_return;
    }
    if (hasNewProtocolPrefix(message))
        co_await HandleNewProtocol(conn, message, ip, server.Clients(), server.Logger(), server);
    else
        co_await HandleOldProtocol(conn, message, ip, server.Logger(), server.Power());
}

asio::awaitable<void> HandleNewProtocol(std::shared_ptr<Connection> conn, std::string_view message,
                                        const std::string& ip, ClientManager& clients,
                                        logging::Logger& logger, Server& server) {
    auto fields = splitFields(message);
    if (fields.size() < 3) {
        co_await safeWrite(*conn, kInvalidFormat, logger);
        conn->Close(); // nothing more is read from it; closing now keeps it from lingering
        co_return;
    }
    std::string_view version = fields[1];
    std::string_view command = fields[2];

    if (command == "status") {
        logger.Log("[STATUS] Check from %s", ip);
        co_await safeWrite(*conn, kOnline, logger);
        conn->Close();
    } else if (command == "subscribe") {
        co_await safeWrite(*conn, kOk, logger);
        clients.Add(conn, ip, std::string(version));
        logger.Log("[+] Device connected: %s (app v%s)", ip, version);
        co_await listenForCommands(conn, ip, clients, logger, server.Power());
    } else if (command == "stop_server") {
        if (!isLoopbackPeer(ip)) {
            co_await safeWrite(*conn, kUnauthorized, logger);
            conn->Close();
            co_return;
        }
        co_await safeWrite(*conn, kOk, logger);
        conn->Close();
        server.RequestStop();
    } else {
        // Only "subscribe" registers a connection, so a first message is never from a client.
        co_await safeWrite(*conn, kMustSubscribeFirst, logger);
        conn->Close();
    }
}

asio::awaitable<void> HandleOldProtocol(std::shared_ptr<Connection> conn, std::string_view message,
                                        const std::string& ip, logging::Logger& logger,
                                        commands::PowerCommands& power) {
    if (message == "checkServerStatus") {
        co_await safeWrite(*conn, kLegacyOnline, logger);
    } else if (auto* request = findRequest(kLegacyPowerRequests, message)) {
        co_await carryOut(*request, kLegacyOk, *conn, ip, logger, power);
    } else {
        logger.Log(kUnknownCommandLine, message, ip);
        co_await safeWrite(*conn, kLegacyUnknownCommand, logger);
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
        std::string_view message = trimSpace(read.bytes);
        if (!hasNewProtocolPrefix(message))
            continue;
        auto fields = splitFields(message);
        if (fields.size() >= 3)
            co_await processCommand(*conn, fields[2], ip, logger, power);
    }
    if (auto client = clients.Remove(*conn))
        logger.Log("[-] Device disconnected: %s", client->IP);
    conn->Close();
}

asio::awaitable<void> processCommand(Connection& conn, std::string_view command, const std::string& ip,
                                     logging::Logger& logger, commands::PowerCommands& power) {
    if (auto* request = findRequest(kPowerRequests, command)) {
        co_await carryOut(*request, kOk, conn, ip, logger, power);
    } else if (command == "status" || command == "subscribe") {
        co_await safeWrite(conn, kOk, logger);
    } else {
        logger.Log(kUnknownCommandLine, command, ip);
        co_await safeWrite(conn, kUnknownCommand, logger);
    }
}

asio::awaitable<void> safeWrite(Connection& conn, std::string_view text, logging::Logger& logger) {
    if (auto error = co_await conn.Write(text))
        logger.Print("⚠️ Write error: " + error.message() + "\n");
}

} // namespace server
