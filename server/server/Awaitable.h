#pragma once

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

namespace server {

// Completion token for coroutines that take expected failures as values: co_await yields a tuple
// whose first element is the error_code.
inline constexpr auto nothrow = asio::experimental::as_tuple(asio::use_awaitable);

} // namespace server
