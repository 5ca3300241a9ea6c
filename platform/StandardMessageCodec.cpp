/*
 * Turns a MessageValue tree into bytes and back. Encoding walks the tree through write(),
 * appending to one buffer, and lists, maps and custom values call it again for what they hold.
 * Decoding runs a Reader that moves one position forward through the input, chooses by type byte
 * and recurses in the same way; malformed input is thrown as Malformed and leaves decode() as a
 * Failure. Both directions share the type codes and the size form, so a change to one side needs
 * its match in the other.
 */
#include "platform/StandardMessageCodec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <limits>

namespace {

// These numbers go on the wire as they stand, so renumbering one would break the exchange with a
// peer that keeps the old ones.
enum TypeCode : std::uint8_t {
    nullCode = 0,
    trueCode = 1,
    falseCode = 2,
    int32Code = 3,
    int64Code = 4,
    doubleCode = 6,
    stringCode = 7,
    listCode = 12,
    mapCode = 13,
    firstCustomCode = 128,
};

template <typename T> void appendLittleEndian(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Picks the shortest form: size 253 is the single byte 253, size 254 becomes 254, 254, 0, and size
// 300 becomes 254, 44, 1. In the first byte 254 and 255 are markers, so they cannot stand for
// sizes there.
void appendSize(QByteArray& out, std::size_t size) {
    if (size < 254) {
        out.append(static_cast<char>(size));
    } else if (size <= std::numeric_limits<std::uint16_t>::max()) {
        out.append(static_cast<char>(254));
        appendLittleEndian(out, static_cast<std::uint16_t>(size));
    } else {
        out.append(static_cast<char>(255));
        appendLittleEndian(out, static_cast<std::uint32_t>(size));
    }
}

// Thrown inside the reader only; decode() turns it into its error value.
struct Malformed {
    QString reason;
};

} // namespace

// Walks the input once from front to back. It keeps references to the bytes and the accepted
// codes, so both must outlive it; decode() uses it only within its own call.
class StandardMessageCodec::Reader {
public:
    Reader(const QByteArray& bytes, const std::set<std::uint8_t>& customTypeCodes)
        : _bytes(bytes)
        , _customTypeCodes(customTypeCodes) {}

    qsizetype remaining() const { return _bytes.size() - _position; }

    MessageValue readValue(int depth) {
        // The top value has depth 0 and each list, map or custom value around a value adds one, so
        // a value at depth 128 is still read and one at 129 is refused.
        if (depth > maxDepth)
            throw Malformed{QStringLiteral("nested deeper than %1").arg(maxDepth)};
        const std::uint8_t type = readByte();
        switch (type) {
        case nullCode:
            return {};
        case trueCode:
            return true;
        case falseCode:
            return false;
        case int32Code:
            return readLittleEndian<std::int32_t>();
        case int64Code:
            return readLittleEndian<std::int64_t>();
        case doubleCode:
            return std::bit_cast<double>(readLittleEndian<std::uint64_t>());
        case stringCode:
            return readString();
        case listCode:
            return readList(depth);
        case mapCode:
            return readMap(depth);
        default:
            if (type >= firstCustomCode && _customTypeCodes.contains(type))
                return MessageValue::custom(type, readValue(depth + 1));
            throw Malformed{QStringLiteral("unknown type code %1 at byte %2").arg(type).arg(_position - 1)};
        }
    }

private:
    const char* take(qsizetype count) {
        // Every read passes through here, so this one check guards them all. Comparing with the
        // bytes left avoids adding count to the position, which could overflow.
        if (count > remaining())
            throw Malformed{
                QStringLiteral("truncated: %1 more bytes expected at byte %2").arg(count).arg(_position)};
        const char* start = _bytes.constData() + _position;
        _position += count;
        return start;
    }

    std::uint8_t readByte() { return static_cast<std::uint8_t>(*take(1)); }

    template <typename T> T readLittleEndian() { return qFromLittleEndian<T>(take(sizeof(T))); }

    qsizetype readSize() {
        const std::uint8_t first = readByte();
        if (first == 254)
            return readLittleEndian<std::uint16_t>();
        if (first == 255)
            return static_cast<qsizetype>(readLittleEndian<std::uint32_t>());
        return first;
    }

    // A count of elements cannot exceed the bytes left, each taking at least one; checking first
    // keeps a forged count from reserving gigabytes.
    qsizetype readCount() {
        const qsizetype count = readSize();
        if (count > remaining())
            throw Malformed{
                QStringLiteral("truncated: %1 elements announced at byte %2").arg(count).arg(_position)};
        return count;
    }

    QString readString() {
        const qsizetype size = readSize();
        const char* start = take(size);
        // Stateless makes a sequence cut off at the end an error instead of holding it for a next
        // call; ConvertInitialBom keeps a leading byte order mark as a character instead of
        // dropping it.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        // The decoding happens on the conversion to QString, so hasError() has an answer only
        // after this line.
        QString text = decoder(QByteArrayView(start, size));
        if (decoder.hasError())
            throw Malformed{QStringLiteral("invalid UTF-8 in the string ending at byte %1").arg(_position)};
        return text;
    }

    MessageValue readList(int depth) {
        MessageValue::List list;
        const qsizetype count = readCount();
        list.reserve(static_cast<std::size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            list.push_back(readValue(depth + 1));
        return list;
    }

    MessageValue readMap(int depth) {
        MessageValue::Map map;
        const qsizetype count = readCount();
        map.reserve(static_cast<std::size_t>(count));
        for (qsizetype i = 0; i < count; ++i) {
            MessageValue key = readValue(depth + 1);
            map.push_back({std::move(key), readValue(depth + 1)});
        }
        return map;
    }

    const QByteArray& _bytes;
    const std::set<std::uint8_t>& _customTypeCodes;
    qsizetype _position = 0;
};

StandardMessageCodec::StandardMessageCodec(IntegerForm integers, std::set<std::uint8_t> customTypeCodes)
    : _integers(integers)
    , _customTypeCodes(std::move(customTypeCodes)) {}

QByteArray StandardMessageCodec::encode(const MessageValue& value) const {
    QByteArray out;
    write(out, value);
    return out;
}

Result<MessageValue> StandardMessageCodec::decode(const QByteArray& bytes) const {
    try {
        Reader reader(bytes, _customTypeCodes);
        MessageValue value = reader.readValue(0);
        // Thrown here so that surplus bytes take the same way out as the reader's own errors.
        if (reader.remaining() > 0)
            throw Malformed{QStringLiteral("%1 bytes left after the value").arg(reader.remaining())};
        return value;
    } catch (const Malformed& malformed) {
        return Failure{malformed.reason};
    }
}

void StandardMessageCodec::write(QByteArray& out, const MessageValue& value) const {
    using Kind = MessageValue::Kind;
    switch (value.kind()) {
    case Kind::null:
        out.append(static_cast<char>(nullCode));
        return;
    case Kind::boolean:
        out.append(static_cast<char>(*value.asBool() ? trueCode : falseCode));
        return;
    case Kind::integer: {
        const std::int64_t integer = *value.asInt();
        // 2147483647 still fits and takes 5 bytes with its type; 2147483648 takes 9. The reader
        // accepts both widths, whichever form is set.
        if (_integers == IntegerForm::smallest && integer >= std::numeric_limits<std::int32_t>::min() &&
            integer <= std::numeric_limits<std::int32_t>::max()) {
            out.append(static_cast<char>(int32Code));
            appendLittleEndian(out, static_cast<std::int32_t>(integer));
        } else {
            out.append(static_cast<char>(int64Code));
            appendLittleEndian(out, integer);
        }
        return;
    }
    case Kind::real:
        out.append(static_cast<char>(doubleCode));
        appendLittleEndian(out, std::bit_cast<std::uint64_t>(*value.asDouble()));
        return;
    case Kind::string: {
        // The size counts UTF-8 bytes, not characters, so the conversion comes first: "é" is
        // written as 7, 2, 195, 169.
        const QByteArray utf8 = value.asString()->toUtf8();
        out.append(static_cast<char>(stringCode));
        appendSize(out, static_cast<std::size_t>(utf8.size()));
        out.append(utf8);
        return;
    }
    case Kind::list:
        out.append(static_cast<char>(listCode));
        appendSize(out, value.asList()->size());
        for (const auto& item : *value.asList())
            write(out, item);
        return;
    case Kind::map:
        out.append(static_cast<char>(mapCode));
        appendSize(out, value.asMap()->size());
        for (const auto& entry : *value.asMap()) {
            write(out, entry.key);
            write(out, entry.value);
        }
        return;
    case Kind::custom:
        // The code itself is the type byte, and no size follows because exactly one value comes
        // after it.
        out.append(static_cast<char>(value.asCustom()->code));
        write(out, *value.asCustom()->value);
        return;
    }
}
