#pragma once

#include "platform/BinaryMessenger.h"
#include "platform/MessageValue.h"
#include "platform/StandardMessageCodec.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace host {

// The one codec of every channel of the host's bridge, built on first use.
const StandardMessageCodec& bridgeCodec();

// "{prefix}halvane_desktop_app.{api}.{method}" and the suffix rule.
QString bridgeChannelName(const QString& api, const QString& method, const QString& messageChannelSuffix);

// One host operation: takes the decoded request (null when it could not be decoded) and returns
// its result, or throws. May throw before returning its task, too.
using BridgeOperation = std::function<QCoro::Task<MessageValue>(const MessageValue& request)>;

// Installs `operation` on `channel`, or removes the channel's handler when it is empty. Each
// request is answered [result] on success and with the list of wrapError on failure.
void serveBridgeOperation(BinaryMessenger& binaryMessenger, const QString& channel,
                          BridgeOperation operation);

// Adapters from an operation's own task to the result of a BridgeOperation.
QCoro::Task<MessageValue> noResult(QCoro::Task<void> operation);
QCoro::Task<MessageValue> boolResult(QCoro::Task<bool> operation);

} // namespace host
