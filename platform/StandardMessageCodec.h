#pragma once

#include "platform/MessageValue.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <set>

// The binary codec of every bridge message. Each value is one type byte and its payload, little
// endian:
//   0 null, 1 true, 2 false, 3 int32 (4 bytes), 4 int64 (8 bytes), 6 double (8 bytes),
//   7 string (size, UTF-8), 12 list (size, values), 13 map (size, key/value pairs),
//   128-255 custom type (one value follows).
// A size is one byte below 254, else 254 and a 16-bit size, or 255 and a 32-bit size.
// Decoding checks every length against the input and fails instead of reading past it.
class StandardMessageCodec {
public:
    enum class IntegerForm {
        smallest, // 32 bits when the value fits
        always64,
    };

    // Custom values are read only when their code is accepted here; any other code is malformed.
    explicit StandardMessageCodec(IntegerForm integers = IntegerForm::smallest,
                                  std::set<std::uint8_t> customTypeCodes = {});

    QByteArray encode(const MessageValue& value) const;
    // The value; fails with the reason when the bytes are not exactly one well-formed value.
    Result<MessageValue> decode(const QByteArray& bytes) const;

    // Deeper nesting is refused when decoding, so hostile input cannot exhaust the stack.
    static constexpr int maxDepth = 128;

private:
    class Reader;
    void write(QByteArray& out, const MessageValue& value) const;

    IntegerForm _integers;
    std::set<std::uint8_t> _customTypeCodes;
};
