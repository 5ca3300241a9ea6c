#pragma once

#include "server/server/Connection.h"

#include <memory>
#include <string>
#include <string_view>

namespace logging {
class Logger;
}
namespace commands {
class PowerCommands;
}

namespace server {

class ClientManager;
class Server;

// What a connection's first message decides: trimmed, an empty message closes the connection,
// "ZELK:..." goes to HandleNewProtocol and anything else to HandleOldProtocol.
asio::awaitable<void> handleFirstMessage(std::shared_ptr<Connection> conn, std::string_view bytes,
                                         const std::string& ip, Server& server);

// A first message of the new protocol. Closes the connection on every branch except
// "subscribe", whose read loop closes it when it ends.
asio::awaitable<void> HandleNewProtocol(std::shared_ptr<Connection> conn, std::string_view message,
                                        const std::string& ip, ClientManager& clients,
                                        logging::Logger& logger, Server& server);

// A bare command word of the old protocol: reply, log, action, close.
asio::awaitable<void> HandleOldProtocol(std::shared_ptr<Connection> conn, std::string_view message,
                                        const std::string& ip, logging::Logger& logger,
                                        commands::PowerCommands& power);

// The read loop of a subscribed connection; unregisters and closes it when reading fails.
asio::awaitable<void> listenForCommands(std::shared_ptr<Connection> conn, const std::string& ip,
                                        ClientManager& clients, logging::Logger& logger,
                                        commands::PowerCommands& power);

// One command of a subscribed client.
asio::awaitable<void> processCommand(Connection& conn, std::string_view command, const std::string& ip,
                                     logging::Logger& logger, commands::PowerCommands& power);

// Writes a reply; a failure is reported on standard output and the caller carries on.
asio::awaitable<void> safeWrite(Connection& conn, std::string_view text, logging::Logger& logger);

} // namespace server
