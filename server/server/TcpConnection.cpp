#include "server/server/TcpConnection.h"

#include <array>

namespace server {

TcpConnection::TcpConnection(asio::ip::tcp::socket socket)
    : _socket(std::move(socket))
    , _readDeadline(_socket.get_executor())
    , _writeDone(_socket.get_executor(), asio::steady_timer::time_point::max()) {
    std::error_code ignored;
    _socket.non_blocking(true, ignored);
}

asio::awaitable<ReadResult> TcpConnection::read() {
    for (;;) {
        auto [waitError] = co_await _socket.async_wait(asio::ip::tcp::socket::wait_read, nothrow);
        if (waitError)
            co_return ReadResult{waitError, {}};
        // Shared per thread: the bytes are copied out before the coroutine can be suspended.
        thread_local std::array<char, kReadBufferSize> buffer;
        std::error_code error;
        std::size_t n = _socket.read_some(asio::buffer(buffer), error);
        if (error == asio::error::would_block || error == asio::error::try_again)
            continue;
        if (error)
            co_return ReadResult{error, {}};
        co_return ReadResult{{}, std::string(buffer.data(), n)};
    }
}

// A timer that cancels the pending read rather than a read raced against a timer with awaitable
// operators: no parallel group per connection to allocate, and none of the cross-thread
// cancellation races Asio 1.22's parallel group is known for.
void TcpConnection::setReadDeadline(std::chrono::steady_clock::duration limit) {
    _readDeadline.expires_after(limit);
    _readDeadline.async_wait([self = shared_from_this()](std::error_code error) {
        // A deadline cleared or moved after this wait was queued has a later expiry by now.
        if (!error && self->_readDeadline.expiry() <= asio::steady_timer::clock_type::now()) {
            std::error_code ignored;
            self->_socket.cancel(ignored);
        }
    });
}

void TcpConnection::clearReadDeadline() {
    _readDeadline.expires_at(asio::steady_timer::time_point::max());
}

asio::awaitable<std::error_code> TcpConnection::write(std::string_view text) {
    while (_writing)
        co_await _writeDone.async_wait(nothrow);
    if (auto outcome = writeNow(text))
        co_return *outcome;
    co_return co_await finishWrite(text);
}

void TcpConnection::send(std::string_view text, std::function<void(std::error_code)> done) {
    if (!_writing) {
        if (auto outcome = writeNow(text))
            return done(*outcome);
        asio::co_spawn(
            executor(),
            [self = shared_from_this(), text, done]() -> asio::awaitable<void> {
                done(co_await self->finishWrite(text));
            },
            asio::detached);
        return;
    }
    asio::co_spawn(
        executor(),
        [self = shared_from_this(), text, done]() -> asio::awaitable<void> {
            done(co_await self->write(text));
        },
        asio::detached);
}

// With no other write under way: writes what the socket takes at once. Returns the outcome when
// that was all of it or the socket failed; otherwise the write stays under way, text holds the
// rest and finishWrite must follow.
std::optional<std::error_code> TcpConnection::writeNow(std::string_view& text) {
    std::error_code error;
    std::size_t written = _socket.write_some(asio::buffer(text), error);
    if (error && error != asio::error::would_block && error != asio::error::try_again)
        return error;
    if (written == text.size())
        return std::error_code{};
    text.remove_prefix(written);
    _writing = true;
    return std::nullopt;
}

asio::awaitable<std::error_code> TcpConnection::finishWrite(std::string_view rest) {
    auto [error, written] = co_await asio::async_write(_socket, asio::buffer(rest), nothrow);
    _writing = false;
    _writeDone.cancel();
    co_return error;
}

void TcpConnection::close() {
    asio::dispatch(_socket.get_executor(), [self = shared_from_this()] {
        std::error_code ignored;
        self->_socket.close(ignored);
    });
}

asio::any_io_executor TcpConnection::executor() {
    return _socket.get_executor();
}

} // namespace server
