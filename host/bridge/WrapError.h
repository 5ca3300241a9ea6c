#pragma once

#include "platform/MessageValue.h"
#include "platform/Result.h"

#include <exception>

namespace host {

// The failure reply [code, message, details] for an error thrown by a host operation:
// - a BridgeError: its code, message and details;
// - any other exception: its text as the code, its type name as the message and
//   "Stacktrace: [symbols]" of the current thread as the details.
MessageValue wrapError(std::exception_ptr error);

// Throws `failure` from a host operation, to be answered by wrapError: a failure of the system
// as the std::system_error it stands for (its text as the code, "std::system_error" as the
// message), any other as a std::runtime_error with its reason.
[[noreturn]] void throwFailure(const Failure& failure);

} // namespace host
