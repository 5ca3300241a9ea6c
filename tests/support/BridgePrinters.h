#pragma once

#include "platform/BridgeError.h"
#include "platform/MessageValue.h"

#include <ostream>

// Readable bridge values in GoogleTest messages.
inline void PrintTo(const MessageValue& value, std::ostream* out) {
    *out << value.toString().toStdString();
}
inline void PrintTo(const BridgeError& error, std::ostream* out) {
    *out << error.toString().toStdString();
}
