/*
 * Turns message values, decode results and bridge errors into text for test output, a successful
 * result going through the MessageValue overload.
 */
#pragma once

#include "platform/BridgeError.h"
#include "platform/MessageValue.h"
#include "platform/Result.h"

#include <ostream>

// Readable bridge values in GoogleTest messages.
inline void PrintTo(const MessageValue& value, std::ostream* out) {
    *out << value.toString().toStdString();
}
// Success is checked before `value()` is read, because a failure carries a reason instead.
inline void PrintTo(const Result<MessageValue>& decoded, std::ostream* out) {
    if (decoded)
        PrintTo(decoded.value(), out);
    else
        *out << "failure: " << decoded.reason().toStdString();
}
inline void PrintTo(const BridgeError& error, std::ostream* out) {
    *out << error.toString().toStdString();
}
