#include "server/server/TcpConnection.h"

#include <array>
#include <cerrno>
#include <sys/socket.h>

namespace server {

TcpConnection::TcpConnection(Socket socket)
    : _socket(std::move(socket)) {
    std::error_code ignored;
    _socket.non_blocking(true, ignored);
}

asio::awaitable<ReadResult> TcpConnection::read() {
    for (;;) {
        auto [waitError] = co_await _socket.async_wait(asio::ip::tcp::socket::wait_read, nothrow);
        if (waitError)
            co_return ReadResult{waitError, {}};
        if (auto message = readNow())
            co_return std::move(*message);
    }
}

void TcpConnection::waitForMessage(std::function<void(ReadResult)> handler) {
    _socket.async_wait(
        asio::ip::tcp::socket::wait_read,
        [self = shared_from_this(), handler = std::move(handler)](std::error_code error) mutable {
            if (error)
                return handler(ReadResult{error, {}});
            if (auto message = self->readNow())
                return handler(std::move(*message));
            self->waitForMessage(std::move(handler)); // nothing there after all
        });
}

// What one read delivers now; none when the socket had nothing to read after all.
std::optional<ReadResult> TcpConnection::readNow() {
    // Shared per thread: the bytes are copied out before anything else can run here.
    thread_local std::array<char, kReadBufferSize> buffer;
    std::error_code error;
    std::size_t n = _socket.read_some(asio::buffer(buffer), error);
    if (error == asio::error::would_block || error == asio::error::try_again)
        return std::nullopt;
    if (error)
        return ReadResult{error, {}};
    return ReadResult{{}, std::string(buffer.data(), n)};
}

// A timer that cancels the pending read rather than a read raced against a timer with awaitable
// operators: no parallel group per connection to allocate, and none of the cross-thread
// cancellation races Asio 1.22's parallel group is known for.
void TcpConnection::setReadDeadline(std::chrono::steady_clock::duration limit) {
    if (!_readDeadline)
        _readDeadline = std::make_unique<Timer>(_socket.get_executor());
    _readDeadline->expires_after(limit);
    _readDeadline->async_wait([self = shared_from_this()](std::error_code error) {
        // A deadline cleared or moved after this wait was queued is gone or has a later expiry.
        if (!error && self->_readDeadline && self->_readDeadline->expiry() <= Timer::clock_type::now()) {
            std::error_code ignored;
            self->_socket.cancel(ignored);
        }
    });
}

void TcpConnection::clearReadDeadline() {
    _readDeadline.reset(); // its wait ends as cancelled
}

asio::awaitable<std::error_code> TcpConnection::write(std::string_view text) {
    for (;;) {
        while (_writing) {
            if (!_writeDone)
                _writeDone = std::make_unique<Timer>(_socket.get_executor(), Timer::time_point::max());
            co_await _writeDone->async_wait(nothrow);
        }
        std::error_code error;
        switch (writeNow(text, error)) {
        case WriteStep::finished:
            co_return error;
        case WriteStep::underWay:
            co_return co_await finishWrite(text);
        case WriteStep::busy:
            break; // a heartbeat's rest, begun on another thread: wait for it
        }
    }
}

void TcpConnection::send(std::string_view text, std::function<void(std::error_code)> done) {
    if (!_writing) {
        std::error_code error;
        switch (writeNow(text, error)) {
        case WriteStep::finished:
            return done(error);
        case WriteStep::underWay:
            asio::co_spawn(
                executor(),
                [self = shared_from_this(), text, done]() -> asio::awaitable<void> {
                    done(co_await self->finishWrite(text));
                },
                asio::detached);
            return;
        case WriteStep::busy:
            break;
        }
    }
    asio::co_spawn(
        executor(),
        [self = shared_from_this(), text, done]() -> asio::awaitable<void> {
            done(co_await self->write(text));
        },
        asio::detached);
}

// On the executor, with no other write under way there: writes what the socket takes at once.
// When that was not all of it, the write stays under way, text holds the rest and finishWrite
// must follow.
TcpConnection::WriteStep TcpConnection::writeNow(std::string_view& text, std::error_code& error) {
    std::lock_guard lock(_writeMutex);
    if (_writing)
        return WriteStep::busy;
    std::size_t written = _socket.write_some(asio::buffer(text), error);
    if (error == asio::error::would_block || error == asio::error::try_again)
        error.clear();
    else if (error)
        return WriteStep::finished;
    if (written == text.size())
        return WriteStep::finished;
    text.remove_prefix(written);
    _writing = true;
    return WriteStep::underWay;
}

asio::awaitable<std::error_code> TcpConnection::finishWrite(std::string_view rest) {
    auto [error, written] = co_await asio::async_write(_socket, asio::buffer(rest), nothrow);
    {
        std::lock_guard lock(_writeMutex);
        _writing = false;
    }
    if (_writeDone)
        _writeDone->cancel();
    co_return error;
}

// The socket's own descriptor is written to directly: Asio's state for the socket belongs to the
// executor and is not touched here. A pass that finds the connection busy does not wait for it.
std::optional<std::error_code> TcpConnection::trySendNow(std::string_view text) {
    std::unique_lock lock(_writeMutex, std::try_to_lock);
    if (!lock.owns_lock() || _writing)
        return std::nullopt;
    if (!_socket.is_open())
        return asio::error::bad_descriptor;
    int flags = MSG_DONTWAIT;
#ifdef MSG_NOSIGNAL
    flags |= MSG_NOSIGNAL;
#endif
    const ssize_t sent = ::send(_socket.native_handle(), text.data(), text.size(), flags);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return std::error_code(errno, asio::error::get_system_category());
    if (sent <= 0)
        return std::nullopt; // no room now: the executor's write waits for it
    if (static_cast<std::size_t>(sent) == text.size())
        return std::error_code{};
    text.remove_prefix(static_cast<std::size_t>(sent));
    _writing = true;
    lock.unlock();
    asio::co_spawn(
        executor(),
        [self = shared_from_this(), text]() -> asio::awaitable<void> {
            if (co_await self->finishWrite(text))
                self->close();
        },
        asio::detached);
    return std::error_code{};
}

void TcpConnection::close() {
    asio::dispatch(_socket.get_executor(), [self = shared_from_this()] {
        std::lock_guard lock(self->_writeMutex);
        std::error_code ignored;
        self->_socket.close(ignored);
    });
}

asio::any_io_executor TcpConnection::executor() {
    return _socket.get_executor();
}

} // namespace server
