/*
 * Converts an error to and from its three-element list and builds its text form. The text is made
 * once in the constructor, because what() returns a pointer into stored bytes and must not throw.
 */
#include "platform/BridgeError.h"

namespace {

// The null is static so that the returned reference outlives the call.
const MessageValue& element(const MessageValue::List& list, std::size_t index) {
    static const MessageValue null;
    return index < list.size() ? list[index] : null;
}

} // namespace

// toString() reads the other three members, so _what must stay declared after them.
BridgeError::BridgeError(QString code, std::optional<QString> message, MessageValue details)
    : _code(std::move(code))
    , _message(std::move(message))
    , _details(std::move(details))
    , _what(toString().toUtf8()) {}

BridgeError BridgeError::fromList(const MessageValue::List& list) {
    const MessageValue& code = element(list, 0);
    const QString* message = element(list, 1).asString();
    // The list ["io"] gives the code "io", no message and null details.
    return BridgeError(code.asString() ? *code.asString() : code.toString(),
                       message ? std::optional(*message) : std::nullopt, element(list, 2));
}

MessageValue BridgeError::toList() const {
    return MessageValue::list({_code, _message ? MessageValue(*_message) : MessageValue(), _details});
}

QString BridgeError::toString() const {
    const QString details = _details.asString() ? *_details.asString() : _details.toString();
    return QStringLiteral("BridgeError(%1, %2, %3)")
        .arg(_code, _message.value_or(QStringLiteral("null")), details);
}

bool BridgeError::operator==(const BridgeError& other) const {
    return _code == other._code && _message == other._message && _details == other._details;
}
