// Halvane Server: the daemon. Reads its port from {home}/.halvane/server_config.json, logs to
// "Halvane Server.log" and serves the phone protocol until a stop request or SIGINT/SIGTERM.
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "server/commands/ProgramCommands.h"
#include "server/logging/Logger.h"
#include "server/server/Server.h"

namespace {

commands::ProgramTable powerPrograms() {
#ifdef HALVANE_RECORDER_PROGRAM
    // The build the tests run: every power program is replaced by a recorder script.
    return commands::ProgramTable::ForThisSystem().RecordedBy(HALVANE_RECORDER_PROGRAM);
#else
    return commands::ProgramTable::ForThisSystem();
#endif
}

// A closed standard descriptor would be reused by the log file or a socket.
void ensureStandardDescriptors() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(fd, F_GETFD) < 0)
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
}

// Every client holds a descriptor; allow as many as the hard limit does.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Ends the process on SIGINT, SIGTERM or an accepted stop request, without waiting for other tasks.
asio::awaitable<void> watchForStop(asio::signal_set& signals, server::Server& server, logging::Logger& logger) {
    using namespace asio::experimental::awaitable_operators;
    auto reason = co_await (signals.async_wait(server::nothrow) || server.StopRequests().Wait());
    // The last line of the run: disconnects caused by Stop must not follow it.
    if (reason.index() == 0)
        logger.LogFinal("Received shutdown signal, stopping server...");
    else
        logger.LogFinal("Stopping server...");
    server.Stop();
    ::_exit(0);
}

} // namespace

int main() {
    // Before the first line is logged: standard output may be a pipe nobody reads any more, and
    // a write to a peer that has gone must fail instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    ensureStandardDescriptors();
    raiseDescriptorLimit();

    auto logger = logging::New();
    asio::io_context io;
    commands::ProgramCommands power(powerPrograms(), *logger);
    auto server = server::New(io, *logger, power);

    asio::signal_set signals(io, SIGINT, SIGTERM);
    asio::co_spawn(io, watchForStop(signals, *server, *logger), asio::detached);

    if (auto error = server->Start()) {
        std::string line = "❌ Server error: " + error->text() + "\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
        return 1;
    }
    logger->Close();
    return 0;
}
