#pragma once

#include "contract/ServerRules.h"
#include "server/server/Awaitable.h"
#include "server/server/ReadResult.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace server {

// A read never delivers more than this; whatever one read delivers is one message.
inline constexpr std::size_t kReadBufferSize = contract::kDaemonRules.readLimit;

// A client connection as the protocol handlers see it. Every coroutine that touches a connection
// runs on its executor, so reads, writes and closing never race.
class Connection {
public:
    virtual ~Connection() = default;

    // The next message: the bytes of one read of at most kReadBufferSize bytes.
    virtual asio::awaitable<ReadResult> read() = 0;

    // Like read, for a connection that may wait a long time: no coroutine is kept while it
    // waits, and `handler` gets the message (or the error) on the connection's executor.
    virtual void waitForMessage(std::function<void(ReadResult)> handler) = 0;

    // A read still pending when the deadline passes fails; clearReadDeadline lifts the limit.
    virtual void setReadDeadline(std::chrono::steady_clock::duration limit) = 0;
    virtual void clearReadDeadline() = 0;

    // Writes the whole text; concurrent writes never interleave.
    virtual asio::awaitable<std::error_code> write(std::string_view text) = 0;

    // Like Write, for callers that are not coroutines: done gets the outcome, at once when the
    // socket takes the text straight away. Call on the connection's executor; text must stay valid
    // until done has been called.
    virtual void send(std::string_view text, std::function<void(std::error_code)> done) = 0;

    // Writes the whole text at once from any thread, off the connection's executor, when no other
    // write is under way and the socket has room: the outcome then. Nothing (and nothing written)
    // when that cannot be done now: take send on the executor instead. Should the socket take
    // only part of the text, the rest follows on the executor, and a failure there closes the
    // connection. The text must stay valid until written: a constant.
    virtual std::optional<std::error_code> trySendNow(std::string_view text) {
        static_cast<void>(text);
        return std::nullopt;
    }

    // Closes the connection; callable from any thread, pending reads and writes fail.
    virtual void close() = 0;

    virtual asio::any_io_executor executor() = 0;
};

} // namespace server
