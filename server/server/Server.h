#pragma once

#include "server/logging/Environment.h"
#include "server/server/Awaitable.h"
#include "server/server/ClientManager.h"
#include "server/server/ConfigWatch.h"
#include "server/server/Heartbeat.h"
#include "server/server/ListenError.h"
#include "server/server/PeerPolicy.h"
#include "server/server/SessionContext.h"
#include "server/server/StopSignal.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace logging {
class Logger;
}
namespace commands {
class PowerCommands;
}

namespace server {

// The daemon's network side: a dual-stack listener, a task per connection, the registry of
// subscribed clients and the heartbeat, all on one io_context run by a small pool of threads.
class Server {
public:
    Server(asio::io_context& io, int port, logging::Logger& logger, commands::PowerCommands& power);

    // Listens and serves until Stop closes the listener. Returns the error when it cannot listen.
    std::optional<ListenError> start(unsigned threads = defaultThreadCount());
    // Asks for the listener and the connection of every registered client to be closed. The
    // closes run on their strands later; when the caller ends the process right after (as the
    // daemon's stop does), it is the process exit that closes every socket, connections still
    // in their first read included.
    void stop();
    // Logs the request and raises the stop signal; a second request changes nothing.
    void requestStop();
    StopSignal& stopRequests() { return _stop; }

    // Follows the allowed peers of the configuration file at `path`: reads them now, and again
    // before a power command when the file has changed since.
    void watchConfig(std::string path);

    int port() const { return _port; }
    ClientManager& clients() { return _clients; }
    const Heartbeat& heartbeat() const { return _heartbeat; }
    PeerPolicy& peers() { return _peers; }
    logging::Logger& logger() { return _logger; }
    SessionContext& sessionContext() { return _sessionContext; }

    // Two to four threads, as many as the CPUs the process may use.
    static unsigned defaultThreadCount();

private:
    std::optional<ListenError> listen();
    asio::awaitable<void> acceptLoop();
    void run(unsigned threads);

    asio::io_context& _io;
    int _port;
    logging::Logger& _logger;
    commands::PowerCommands& _power;
    ClientManager _clients;
    Heartbeat _heartbeat;
    PeerPolicy _peers;
    std::unique_ptr<ConfigWatch> _configWatch;
    StopSignal _stop;
    SessionContext _sessionContext;
    std::atomic<bool> _stopRequested{false};
    asio::strand<asio::io_context::executor_type> _listenerStrand;
    std::optional<asio::ip::tcp::acceptor> _listener;
};

// The daemon's server: port and allowed peers from the configuration file (which it goes on
// watching), empty registry, stop signal not raised.
std::unique_ptr<Server>
newServer(asio::io_context& io, logging::Logger& logger, commands::PowerCommands& power,
          const logging::Environment& environment = logging::Environment::fromProcess());

} // namespace server
