/*
 * Builds custom values, renders values as log text and compares them. Rendering and comparison
 * recurse through lists, maps and custom values, so their depth follows the value's nesting.
 */
#include "platform/MessageValue.h"

#include <QStringList>

#include <bit>
#include <stdexcept>

MessageValue MessageValue::custom(std::uint8_t code, MessageValue value) {
    if (code < 128)
        throw std::invalid_argument("custom type codes start at 128");
    MessageValue result;
    // Held by pointer because a class cannot contain itself by value; const, so copies can share
    // it.
    result._value = Custom{code, std::make_shared<const MessageValue>(std::move(value))};
    return result;
}

QString MessageValue::toString() const {
    switch (kind()) {
    case Kind::null:
        return QStringLiteral("null");
    case Kind::boolean:
        return *asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::integer:
        return QString::number(*asInt());
    case Kind::real:
        // 17 significant digits tell any two different doubles apart: 0.1 prints as
        // 0.10000000000000001.
        return QString::number(*asDouble(), 'g', 17);
    case Kind::string:
        return u'"' + *asString() + u'"';
    case Kind::list: {
        QStringList items;
        for (const auto& item : *asList())
            items << item.toString();
        return u'[' + items.join(QStringLiteral(", ")) + u']';
    }
    case Kind::map: {
        QStringList entries;
        for (const auto& entry : *asMap())
            entries << entry.key.toString() + QStringLiteral(": ") + entry.value.toString();
        return u'{' + entries.join(QStringLiteral(", ")) + u'}';
    }
    case Kind::custom:
        return QStringLiteral("custom(%1, %2)").arg(asCustom()->code).arg(asCustom()->value->toString());
    }
    return {};
}

bool MessageValue::operator==(const MessageValue& other) const {
    if (kind() != other.kind())
        return false;
    // The kinds already match, so the other double exists. Compared as bits, 0.0 and -0.0 differ.
    if (const double* real = asDouble())
        return std::bit_cast<std::uint64_t>(*real) == std::bit_cast<std::uint64_t>(*other.asDouble());
    return _value == other._value;
}
