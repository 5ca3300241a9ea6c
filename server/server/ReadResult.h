#pragma once

#include <string>
#include <system_error>

namespace server {

// One message as a single read delivered it, or the error that ended reading.
struct ReadResult {
    std::error_code error;
    std::string bytes;
};

} // namespace server
