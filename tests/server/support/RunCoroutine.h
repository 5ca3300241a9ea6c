#pragma once

#include "server/server/Awaitable.h"

#include <exception>

namespace halvane::test {

// Runs a coroutine on the given io_context until nothing is left to do; rethrows its exception.
inline void runCoroutine(asio::io_context& io, asio::awaitable<void> task) {
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) { failure = e; });
    io.restart();
    io.run();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace halvane::test
