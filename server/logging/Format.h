#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace logging {

// Renders printf-style directives (%s, %d, %v; %% for a percent sign) with already rendered
// arguments. Arguments are taken whole, so network text with NUL bytes survives.
std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> args);

inline std::string_view toText(std::string_view text) {
    return text;
}
template <std::integral T> std::string toText(T value) {
    return std::to_string(value);
}
inline std::string toText(const std::error_code& error) {
    return error.message();
}

} // namespace logging
