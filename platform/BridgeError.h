#pragma once

#include "platform/MessageValue.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The error of a failed bridge operation, on both sides of the bridge: what a host operation
// throws, and what an application call fails with. It travels as the failure reply, the list
// [code, message, details].
class BridgeError : public std::exception {
public:
    explicit BridgeError(QString code, std::optional<QString> message = std::nullopt,
                         MessageValue details = {});

    // Reads a failure reply. Missing elements count as null; a code that is not a string keeps
    // its text form, a message that is not a string counts as none.
    static BridgeError fromList(const MessageValue::List& list);

    const QString& code() const { return _code; }
    const std::optional<QString>& message() const { return _message; }
    const MessageValue& details() const { return _details; }

    MessageValue toList() const;

    // For log lines: BridgeError(code, message, details), with null for what is absent.
    QString toString() const;
    const char* what() const noexcept override { return _what.constData(); }

    bool operator==(const BridgeError& other) const;

private:
    QString _code;
    std::optional<QString> _message;
    MessageValue _details;
    QByteArray _what;
};
