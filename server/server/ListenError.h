#pragma once

#include <string>
#include <system_error>

namespace server {

// Why Start could not listen: "failed to listen on {address}: {cause}".
struct ListenError {
    std::string address;
    std::error_code cause;

    std::string text() const { return "failed to listen on " + address + ": " + cause.message(); }
};

} // namespace server
