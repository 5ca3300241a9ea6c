#pragma once

#include "contract/LogBudget.h"
#include "server/server/Connection.h"
#include "server/server/SessionContext.h"

#include <memory>
#include <string>
#include <string_view>

namespace contract {
struct PowerCommand;
}

namespace server {

inline constexpr std::chrono::seconds kFirstMessageTimeLimit = contract::kDaemonRules.firstMessageTimeLimit;

// One client connection from its first message to its end: the connection, the peer's address
// text and what all sessions share. The caller keeps the session alive while the coroutine that
// runs it has not returned; a subscribed session keeps itself alive after that, until its
// connection ends, so it must be owned by a shared_ptr.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::shared_ptr<Connection> conn, std::string ip, SessionContext& context);

    // Waits for the first message (at most kFirstMessageTimeLimit) and handles it.
    asio::awaitable<void> run();

    // What a connection's first message decides: trimmed, an empty message closes the connection,
    // "ZELK:..." goes to handleNewProtocol and anything else to handleOldProtocol.
    asio::awaitable<void> handleFirstMessage(std::string_view bytes);

    const std::string& ip() const { return _ip; }

private:
    // A first message of the new protocol. Closes the connection on every branch except
    // "subscribe", whose read loop closes it when it ends.
    asio::awaitable<void> handleNewProtocol(std::string_view message);
    // A bare command word of the old protocol: reply, log, action, close.
    asio::awaitable<void> handleOldProtocol(std::string_view message);
    // The read loop of a subscribed connection; unregisters and closes it when reading fails.
    // While it waits for the next command it holds no coroutine, so an idle phone costs the
    // daemon little more than its socket and this session.
    void listenForCommands();
    void onCommandMessage(ReadResult read);
    void endSubscription();
    // One command of a subscribed client.
    asio::awaitable<void> processCommand(std::string_view command);
    // Reply, log line, then the power operation; from a peer that is not allowed, the
    // unauthorized reply and the refusal line instead.
    asio::awaitable<void> carryOut(const contract::PowerCommand& request, bool legacy);
    // Writes a reply; a failure is reported on standard output and the caller carries on.
    asio::awaitable<void> safeWrite(std::string_view text);
    // Logs a line this connection caused, within its budget of lines per second; lines left out
    // are summarised in one line when the next second begins or the connection ends.
    void logLine(const std::string& line);
    void summariseLeftOut(bool ending);

    std::shared_ptr<Connection> _conn;
    std::string _ip;
    SessionContext& _context;
    contract::LogBudget _logBudget;
};

} // namespace server
