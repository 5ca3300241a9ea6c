// Feeds arbitrary connections to the daemon's message handling: a first message and the messages
// that follow it, each at most one read long, from a loopback or a distant peer, with replies
// that may fail. Every connection must end closed and leave the registry empty.
#include "contract/Text.h"
#include "server/logging/Logger.h"
#include "server/server/Server.h"
#include "server/server/Session.h"
#include "tests/server/support/FakeConnection.h"
#include "tests/server/support/RecordingPowerCommands.h"

#include <cstdint>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

struct Daemon {
    Daemon()
        : console(::open("/dev/null", O_WRONLY))
        , logger({"", ""}, console, console)
        , server(io, 0, logger, power) {}

    asio::io_context io;
    int console;
    logging::Logger logger;
    halvane::test::RecordingPowerCommands power;
    server::Server server;
};

const char* const kPeers[] = {"127.0.0.1", "::1", "192.168.1.20", "fe80::1"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Daemon daemon;
    FuzzedDataProvider input(data, size);
    std::string ip = input.PickValueInArray(kPeers);
    bool failWrites = input.ConsumeBool();
    std::string first = input.ConsumeRandomLengthString(server::kReadBufferSize);
    std::deque<std::string> following;
    while (input.remaining_bytes() > 0 && following.size() < 64)
        following.push_back(input.ConsumeRandomLengthString(server::kReadBufferSize));

    auto conn =
        std::make_shared<halvane::test::FakeConnection>(daemon.io.get_executor(), std::move(following));
    conn->failWrites = failWrites;
    daemon.power.calls.clear();
    auto session = std::make_shared<server::Session>(conn, ip, daemon.server.sessionContext());
    asio::co_spawn(
        daemon.io, [session, &first] { return session->handleFirstMessage(first); }, asio::detached);
    daemon.io.restart();
    daemon.io.run();

    if (!conn->closed || !daemon.server.clients().getAll().empty())
        __builtin_trap();
    if (!failWrites && conn->written.empty() && !contract::trimSpace(first).empty())
        __builtin_trap(); // every non-empty first message gets an answer
    return 0;
}
