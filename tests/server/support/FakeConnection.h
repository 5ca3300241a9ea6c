#pragma once

#include "server/server/Connection.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvane::test {

// A connection that delivers scripted messages, one per read, then the end of the stream, and
// records what is written to it.
class FakeConnection final : public server::Connection {
public:
    FakeConnection(asio::any_io_executor executor, std::deque<std::string> incoming = {})
        : _executor(executor)
        , _incoming(std::move(incoming))
        , _gate(executor, asio::steady_timer::time_point::max()) {}

    asio::awaitable<server::ReadResult> read() override { co_return next(); }

    void waitForMessage(std::function<void(server::ReadResult)> handler) override {
        ++waits;
        if (holdReads) {
            _heldWait = std::move(handler);
            return;
        }
        asio::post(_executor, [this, handler = std::move(handler)] { handler(next()); });
    }

    void setReadDeadline(std::chrono::steady_clock::duration limit) override {
        readDeadline = limit;
        deadlinesSet.push_back(limit);
    }
    void clearReadDeadline() override { readDeadline.reset(); }

    asio::awaitable<std::error_code> write(std::string_view text) override {
        if (holdWrites)
            co_await _gate.async_wait(server::nothrow);
        if (failWrites || closed)
            co_return std::make_error_code(std::errc::broken_pipe);
        written.emplace_back(text);
        if (onWrite)
            onWrite(text);
        co_return std::error_code{};
    }

    void send(std::string_view text, std::function<void(std::error_code)> done) override {
        asio::co_spawn(
            _executor, [this, text, done]() -> asio::awaitable<void> { done(co_await write(text)); },
            asio::detached);
    }

    // Answers with sendNowOutcome; a write it reports done is recorded at once.
    std::optional<std::error_code> trySendNow(std::string_view text) override {
        if (sendNowOutcome && !*sendNowOutcome)
            written.emplace_back(text);
        return sendNowOutcome;
    }

    void close() override {
        closed = true;
        ++closeCount;
    }

    asio::any_io_executor executor() override { return _executor; }

    // Ends a wait held by holdReads with the next scripted message (or the end of the stream).
    void releaseRead() {
        holdReads = false;
        if (auto handler = std::exchange(_heldWait, nullptr))
            asio::post(_executor, [this, handler = std::move(handler)] { handler(next()); });
    }

    // Lets writes held by holdWrites go on.
    void releaseWrites() {
        holdWrites = false;
        _gate.cancel();
    }

    std::vector<std::string> written;
    int waits = 0; // calls of waitForMessage
    bool closed = false;
    int closeCount = 0;
    bool failWrites = false;
    bool holdWrites = false;
    bool holdReads = false; // waitForMessage keeps its handler until releaseRead
    // What trySendNow answers; none (the default) sends every write through the executor.
    std::optional<std::error_code> sendNowOutcome;
    std::optional<std::chrono::steady_clock::duration> readDeadline; // in force now
    std::vector<std::chrono::steady_clock::duration> deadlinesSet;
    std::function<void()> onRead;
    std::function<void(std::string_view)> onWrite;

private:
    server::ReadResult next() {
        if (onRead)
            onRead();
        if (closed || _incoming.empty())
            return server::ReadResult{asio::error::eof, {}};
        std::string message = std::move(_incoming.front());
        _incoming.pop_front();
        return server::ReadResult{{}, std::move(message)};
    }

    asio::any_io_executor _executor;
    std::function<void(server::ReadResult)> _heldWait;
    std::deque<std::string> _incoming;
    asio::steady_timer _gate;
};

} // namespace halvane::test
