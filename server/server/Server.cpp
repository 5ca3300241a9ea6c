/*
 * Sets up the listening socket, accepts connections and runs the thread pool that serves them.
 * start blocks its caller: it opens the listener, launches the accept loop and the heartbeat, and
 * returns only after the accept loop has ended and stopped the shared io_context. Each accepted
 * socket gets a strand and a session of its own, and the sessions share one context owned by the
 * server. A stop request only raises a signal here; closing the listener is left to stop, and that
 * is what ends the accept loop.
 */
#include "server/server/Server.h"

#include "contract/DaemonFiles.h"
#include "contract/LogLines.h"
#include "server/logging/Logger.h"
#include "server/server/Config.h"
#include "server/server/PeerAddress.h"
#include "server/server/Session.h"
#include "server/server/TcpConnection.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace server {

namespace {

using asio::ip::tcp;

// Each step runs only when the ones before it succeeded, so the error returned is the first
// failure. On failure the acceptor is closed again, because listen may pass the same one in a
// second time and opening an open acceptor fails.
std::error_code openListener(tcp::acceptor& acceptor, const tcp& protocol, int port) {
    std::error_code error;
    acceptor.open(protocol, error);
    if (!error)
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error && protocol == tcp::v6())
        acceptor.set_option(asio::ip::v6_only(false), error); // one socket for IPv4 and IPv6
    if (!error)
        acceptor.bind(tcp::endpoint(protocol, static_cast<unsigned short>(port)), error);
    if (!error)
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::error_code ignored;
        acceptor.close(ignored);
    }
    return error;
}

// Dead peers are noticed even when no heartbeat is due: 15 s idle before the first probe.
void enableKeepAlive(TcpConnection::Socket& socket) {
    std::error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
#ifdef TCP_KEEPIDLE
    int seconds = 15;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
#endif
}

// Out of descriptors or memory, accepting again at once would only fill the log.
bool isShortOfResources(const std::error_code& error) {
    // The numbers below are errno values and mean something else in Asio's other categories, so
    // those are ruled out first.
    if (error.category() != asio::error::get_system_category())
        return false;
    return error.value() == EMFILE || error.value() == ENFILE || error.value() == ENOBUFS ||
           error.value() == ENOMEM;
}

} // namespace

// The heartbeat and the session context keep references to members of this object, and the stop
// callback captures this, so the server must outlive every session.
Server::Server(asio::io_context& io, int port, logging::Logger& logger, commands::PowerCommands& power)
    : _io(io)
    , _port(port)
    , _logger(logger)
    , _power(power)
    , _heartbeat(io, _clients, logger)
    , _stop(io.get_executor())
    , _sessionContext{_clients, _logger, _power, _peers,
                      [this] {
                          requestStop();
                      }}
    , _listenerStrand(asio::make_strand(io)) {}

unsigned Server::defaultThreadCount() {
    unsigned cpus = std::thread::hardware_concurrency();
#ifdef __linux__
    // hardware_concurrency may return 0, which the clamp lifts to 2. On Linux the affinity mask
    // replaces it: a process pinned to 1 of 16 CPUs gets 2 threads, one allowed all 16 gets 4.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::clamp(cpus, 2u, 4u);
}

std::optional<ListenError> Server::start(unsigned threads) {
    if (auto error = listen())
        return error;
    _logger.logMessage(contract::kBannerLine);
    _logger.logMessage(contract::listeningLine(_port));
    _logger.logMessage(contract::kWaitingLine);
    _heartbeat.start();
    // The completion handler runs however the accept loop ends, by return or by exception, and
    // stopping the io_context is what lets run return.
    asio::co_spawn(_listenerStrand, acceptLoop(), [this](std::exception_ptr) { _io.stop(); });
    run(threads);
    return std::nullopt;
}

std::optional<ListenError> Server::listen() {
    tcp::acceptor acceptor(_listenerStrand);
    std::error_code error = openListener(acceptor, tcp::v6(), _port);
    // A port in use or not permitted is reported as it is, since retrying with IPv4 could hide the
    // real cause.
    if (error && error != asio::error::address_in_use && error != asio::error::access_denied)
        error = openListener(acceptor, tcp::v4(), _port); // no IPv6 on this host
    if (error)
        return ListenError{"0.0.0.0:" + std::to_string(_port), error};
    _listener.emplace(std::move(acceptor));
    return std::nullopt;
}

void Server::run(unsigned threads) {
    std::vector<std::thread> pool;
    // Counting starts at 1 because the calling thread serves too: 4 threads means three started
    // here, and 0 or 1 means the caller alone.
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back([this] { _io.run(); });
    _io.run();
    for (auto& thread : pool)
        thread.join();
}

asio::awaitable<void> Server::acceptLoop() {
    for (;;) {
        tcp::endpoint peer;
        // A fresh strand per socket keeps one connection's handlers from overlapping while
        // different connections run in parallel.
        auto [error, socket] = co_await _listener->async_accept(asio::make_strand(_io), peer, nothrow);
        // Checked before the error, because closing the listener makes the pending accept fail;
        // taken as an ordinary error, that would be logged and retried forever.
        if (!_listener->is_open())
            co_return; // closed by Stop
        if (error) {
            _logger.log("⚠️ Accept error: %v", error);
            if (isShortOfResources(error)) {
                asio::steady_timer pause(_listenerStrand, std::chrono::milliseconds(100));
                co_await pause.async_wait(nothrow);
            }
            continue;
        }
        enableKeepAlive(socket);
        auto conn = std::make_shared<TcpConnection>(std::move(socket));
        auto session = std::make_shared<Session>(conn, peerAddressText(peer.address()), _sessionContext);
        // The function object, and with it the session, lives until the coroutine returns.
        asio::co_spawn(
            conn->executor(), [session] { return session->run(); }, asio::detached);
    }
}

void Server::watchConfig(std::string path) {
    _configWatch = std::make_unique<ConfigWatch>(std::move(path), _logger, _peers);
    _configWatch->check();
    // Looked at only when it matters: no timer wakes an idle daemon.
    _peers.setRefresh([watch = _configWatch.get()] { watch->check(); });
}

void Server::stop() {
    // The close is dispatched to the listener's strand, where the accept loop uses the acceptor.
    // The listener is empty when start never got as far as opening it.
    asio::dispatch(_listenerStrand, [this] {
        std::error_code ignored;
        if (_listener)
            _listener->close(ignored);
    });
    for (const auto& client : _clients.getAll())
        client->conn->close();
}

void Server::requestStop() {
    // The exchange lets exactly one caller through, even when sessions on different threads ask at
    // the same moment.
    if (_stopRequested.exchange(true))
        return;
    _logger.logMessage(contract::kStopRequestedLine);
    _stop.raise();
}

std::unique_ptr<Server> newServer(asio::io_context& io, logging::Logger& logger,
                                  commands::PowerCommands& power, const logging::Environment& environment) {
    int port = loadPort(logger, environment);
    auto server = std::make_unique<Server>(io, port, logger, power);
    if (!environment.home.empty())
        server->watchConfig(contract::configFilePath(environment.home));
    return server;
}

} // namespace server
