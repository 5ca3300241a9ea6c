#pragma once

#include "platform/MessageValue.h"

#include <exception>

namespace host {

// The failure reply [code, message, details] for an error thrown by a host operation:
// - a BridgeError: its code, message and details;
// - any other exception: its text as the code, its type name as the message and
//   "Stacktrace: [symbols]" of the current thread as the details.
MessageValue wrapError(std::exception_ptr error);

} // namespace host
