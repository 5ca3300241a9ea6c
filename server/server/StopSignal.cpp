/*
 * Turns the first raise into one buffered channel message, so a wait that begins later still
 * completes at once.
 */
#include "server/server/StopSignal.h"

namespace server {

StopSignal::StopSignal(asio::any_io_executor executor)
    : _channel(std::move(executor), 1) {}

bool StopSignal::raise() {
    if (_raised.exchange(true))
        return false;
    _channel.try_send(std::error_code{}, true);
    return true;
}

asio::awaitable<void> StopSignal::wait() {
    co_await _channel.async_receive(nothrow);
}

} // namespace server
