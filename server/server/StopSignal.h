#pragma once

#include "server/server/Awaitable.h"

#include <asio/experimental/concurrent_channel.hpp>
#include <atomic>

namespace server {

// A one-shot event: raised once, by any thread; Wait completes once it has been raised, also when
// it was raised before anyone waited.
class StopSignal {
public:
    explicit StopSignal(asio::any_io_executor executor);

    // True for the call that raised it; later calls change nothing.
    bool raise();
    asio::awaitable<void> wait();

private:
    std::atomic<bool> _raised{false};
    asio::experimental::concurrent_channel<void(std::error_code, bool)> _channel;
};

} // namespace server
