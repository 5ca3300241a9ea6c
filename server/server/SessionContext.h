#pragma once

#include <functional>

namespace logging {
class Logger;
}
namespace commands {
class PowerCommands;
}

namespace server {

class ClientManager;
class PeerPolicy;

// What every session shares with the others; owned by the server and alive as long as any
// session. Sessions reach the server only through requestStop, so they need not know it.
struct SessionContext {
    ClientManager& clients;
    logging::Logger& logger;
    commands::PowerCommands& power;
    const PeerPolicy& peers;           // who may send power commands
    std::function<void()> requestStop; // logs the request and raises the stop signal, once
};

} // namespace server
