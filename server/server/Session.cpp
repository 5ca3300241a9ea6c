/*
 * Carries one connection from its first message to its close. That message is either answered
 * once, after which the connection is closed, or it subscribes the connection, which then stays
 * open for further commands. A subscribed session alternates between waiting for a message and
 * handling it, and the next wait is armed only after the current command is done, so its commands
 * run one at a time and in order. Power commands of both protocols meet in carryOut, which checks
 * the peer before anything is started.
 */
#include "server/server/Session.h"

#include "contract/LogLines.h"
#include "contract/Protocol.h"
#include "contract/ServerRules.h"
#include "contract/Text.h"
#include "server/commands/PowerCommands.h"
#include "server/logging/Logger.h"
#include "server/server/ClientManager.h"
#include "server/server/PeerAddress.h"
#include "server/server/PeerPolicy.h"

namespace server {

namespace {

void startAction(commands::PowerCommands& power, contract::PowerAction action) {
    switch (action) {
    case contract::PowerAction::shutdown:
        return power.executeShutdown();
    case contract::PowerAction::restart:
        return power.executeRestart();
    case contract::PowerAction::sleep:
        return power.executeSleep();
    }
}

} // namespace

Session::Session(std::shared_ptr<Connection> conn, std::string ip, SessionContext& context)
    : _conn(std::move(conn))
    , _ip(std::move(ip))
    , _context(context)
    , _logBudget(contract::kLogLinesPerSecond) {}

asio::awaitable<void> Session::run() {
    _conn->setReadDeadline(kFirstMessageTimeLimit);
    ReadResult first = co_await _conn->read();
    // Without this the deadline would go on running and could cancel the reads of a client that
    // has subscribed and may stay silent for long.
    _conn->clearReadDeadline();
    if (first.error) {
        _conn->close(); // time-out, end or reset: no reply, no log line
        co_return;
    }
    // The handlers work on views into first.bytes; first lives in this coroutine's frame, so the
    // views stay valid until the handling returns.
    co_await handleFirstMessage(first.bytes);
}

asio::awaitable<void> Session::handleFirstMessage(std::string_view bytes) {
    std::string_view message = contract::trimSpace(bytes, contract::kDaemonRules.encoding);
    if (message.empty()) {
        _conn->close();
        co_return;
    }
    if (contract::hasNewProtocolPrefix(message))
        co_await handleNewProtocol(message);
    else
        co_await handleOldProtocol(message);
}

asio::awaitable<void> Session::handleNewProtocol(std::string_view message) {
    auto fields = contract::splitFields(message);
    // Fields 1 and 2 are read below, so a shorter message has to be turned away here. Fields
    // beyond the third are ignored.
    if (fields.size() < 3) {
        co_await safeWrite(contract::kInvalidFormatReply);
        _conn->close(); // nothing more is read from it; closing now keeps it from lingering
        co_return;
    }
    std::string_view version = fields[1];
    std::string_view command = fields[2];

    if (command == contract::kStatusCommand) {
        logLine(contract::statusCheckLine(_ip));
        co_await safeWrite(contract::kOnlineReply);
        _conn->close();
    } else if (command == contract::kSubscribeCommand) {
        // The reply goes out before the connection is registered, so nothing sent to registered
        // clients can come ahead of it. A failed write does not prevent the registration.
        co_await safeWrite(contract::kOkReply);
        _context.clients.add(_conn, _ip, std::string(version));
        logLine(contract::deviceConnectedLine(_ip, version));
        // Returns as soon as the wait is armed. The coroutine then ends, and the waiting handler's
        // shared pointer is what keeps the session alive.
        listenForCommands();
    } else if (command == contract::kStopServerCommand) {
        // Stopping the server is tied to the loopback address alone; the list of allowed peers is
        // not consulted.
        if (!isLoopbackPeer(_ip)) {
            co_await safeWrite(contract::kUnauthorizedReply);
            _conn->close();
            co_return;
        }
        // The reply is awaited before the stop is requested, since the process may end soon after
        // the signal and the client would then get no answer.
        co_await safeWrite(contract::kOkReply);
        _conn->close();
        _context.requestStop();
    } else {
        // Only "subscribe" registers a connection, so a first message is never from a client.
        co_await safeWrite(contract::kMustSubscribeFirstReply);
        _conn->close();
    }
}

asio::awaitable<void> Session::handleOldProtocol(std::string_view message) {
    if (message == contract::kLegacyStatusWord) {
        co_await safeWrite(contract::kLegacyOnlineReply);
    } else if (auto* request = contract::findLegacyPowerCommand(message)) {
        co_await carryOut(*request, true);
    } else {
        logLine(contract::unknownCommandLine(message, _ip));
        co_await safeWrite(contract::kLegacyUnknownCommandReply);
    }
    _conn->close();
}

void Session::listenForCommands() {
    // Arms a wait for a single message, so every path that keeps the subscription must call this
    // again.
    _conn->waitForMessage(
        [self = shared_from_this()](ReadResult read) { self->onCommandMessage(std::move(read)); });
}

// A message without the prefix, or with fewer than three fields, gets no reply and no log line;
// the session just waits for the next one.
void Session::onCommandMessage(ReadResult read) {
    if (read.error)
        return endSubscription();
    std::string_view message = contract::trimSpace(read.bytes, contract::kDaemonRules.encoding);
    if (contract::hasNewProtocolPrefix(message)) {
        auto fields = contract::splitFields(message);
        if (fields.size() >= 3) {
            // The command's coroutine lives only while the command is handled.
            asio::co_spawn(
                _conn->executor(),
                [self = shared_from_this(), command = std::string(fields[2])]() -> asio::awaitable<void> {
                    co_await self->processCommand(command);
                    self->listenForCommands();
                },
                asio::detached);
            return;
        }
    }
    listenForCommands();
}

void Session::endSubscription() {
    // Passing true reports the lines left out so far without waiting for the next second, as no
    // later log line would do it.
    summariseLeftOut(true);
    // The disconnect line is written only when the registry still held this connection.
    if (auto client = _context.clients.remove(*_conn))
        _context.logger.logPeerLine(contract::deviceDisconnectedLine(client->ip));
    _conn->close();
}

asio::awaitable<void> Session::processCommand(std::string_view command) {
    if (auto* request = contract::findPowerCommand(command)) {
        co_await carryOut(*request, false);
    } else if (command == contract::kStatusCommand || command == contract::kSubscribeCommand) {
        co_await safeWrite(contract::kOkReply);
    } else {
        logLine(contract::unknownCommandLine(command, _ip));
        co_await safeWrite(contract::kUnknownCommandReply);
    }
}

asio::awaitable<void> Session::carryOut(const contract::PowerCommand& request, bool legacy) {
    // A refused peer gets its reply and a log line and never reaches startAction.
    if (!_context.peers.allows(_ip)) {
        co_await safeWrite(legacy ? contract::kLegacyUnauthorizedReply : contract::kUnauthorizedReply);
        logLine(contract::refusedLine(request, _ip));
        co_return;
    }
    // Reply and log line come before the action, because the machine may go down or to sleep
    // before anything later is sent or written.
    co_await safeWrite(legacy ? contract::kLegacyOkReply : contract::kOkReply);
    logLine(contract::powerRequestLine(request, _ip, legacy));
    startAction(_context.power, request.action);
}

asio::awaitable<void> Session::safeWrite(std::string_view text) {
    // The error ends here, so a client that has already gone does not stop its accepted power
    // command from being carried out.
    if (auto error = co_await _conn->write(text))
        _context.logger.print("⚠️ Write error: " + error.message() + "\n");
}

void Session::logLine(const std::string& line) {
    auto now = contract::LogBudget::Clock::now();
    bool allowed = _logBudget.take(now);
    // The summary comes before the new line, so the log mentions the gap ahead of what followed
    // it. It is written even when the new line itself is left out.
    summariseLeftOut(false);
    if (allowed)
        _context.logger.logPeerLine(line);
}

void Session::summariseLeftOut(bool ending) {
    // A count of zero writes nothing, and the summary itself is not charged to the budget.
    if (unsigned leftOut = _logBudget.takeLeftOut(contract::LogBudget::Clock::now(), ending))
        _context.logger.logPeerLine(contract::droppedLinesLine(leftOut, _ip));
}

} // namespace server
