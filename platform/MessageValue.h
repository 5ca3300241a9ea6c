#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

// One value of a bridge message: null, boolean, integer, double, string, list, map, or a custom
// value (a type code of 128 or more followed by one ordinary value). Integers are one kind; the
// codec decides whether they travel in 32 or 64 bits.
class MessageValue {
public:
    struct MapEntry;
    using List = std::vector<MessageValue>;
    // Keys may be any value, and the order is kept so values survive a round trip unchanged.
    using Map = std::vector<MapEntry>;
    struct Custom {
        std::uint8_t code;
        std::shared_ptr<const MessageValue> value;
        bool operator==(const Custom& other) const { return code == other.code && *value == *other.value; }
    };

    enum class Kind { null, boolean, integer, real, string, list, map, custom };

    MessageValue() = default;
    MessageValue(std::nullptr_t) {}
    MessageValue(bool value)
        : _value(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) MessageValue(T value)
        : _value(static_cast<std::int64_t>(value)) {}
    MessageValue(double value)
        : _value(value) {}
    MessageValue(QString value)
        : _value(std::move(value)) {}
    // UTF-8; spelled out so a literal does not turn into a boolean.
    MessageValue(const char* utf8)
        : _value(QString::fromUtf8(utf8)) {}
    MessageValue(List value)
        : _value(std::move(value)) {}
    MessageValue(Map value)
        : _value(std::move(value)) {}

    static MessageValue list(std::initializer_list<MessageValue> items) { return List(items); }
    // `code` must be 128 or more; lower codes belong to the standard kinds.
    static MessageValue custom(std::uint8_t code, MessageValue value);

    Kind kind() const { return static_cast<Kind>(_value.index()); }
    bool isNull() const { return kind() == Kind::null; }

    // The value when it is of that kind, else null.
    const bool* asBool() const { return std::get_if<bool>(&_value); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&_value); }
    const double* asDouble() const { return std::get_if<double>(&_value); }
    const QString* asString() const { return std::get_if<QString>(&_value); }
    const List* asList() const { return std::get_if<List>(&_value); }
    const Map* asMap() const { return std::get_if<Map>(&_value); }
    const Custom* asCustom() const { return std::get_if<Custom>(&_value); }

    // Readable text for logs: null, true, 42, 1.5, "text", [a, b], {k: v}, custom(129, 2).
    QString toString() const;

    // Exact equality: doubles compare bit for bit (so a NaN equals itself), maps in order.
    bool operator==(const MessageValue& other) const;

private:
    // The order matches Kind.
    std::variant<std::monostate, bool, std::int64_t, double, QString, List, Map, Custom> _value;
};

struct MessageValue::MapEntry {
    MessageValue key;
    MessageValue value;
    bool operator==(const MapEntry&) const = default;
};
