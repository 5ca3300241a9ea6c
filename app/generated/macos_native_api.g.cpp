/*
 * Carries typed calls over named message channels in both directions. The client methods build a
 * channel name, then go through callVoid or callBool to callHost, which encodes the request,
 * awaits the reply and turns an error list into an exception. AppReopenApi runs the other way: its
 * handler calls into the application and encodes the outcome as the same kind of list. Both
 * directions share one codec and one naming scheme.
 */
#include "app/generated/macos_native_api.g.h"

#include "platform/BridgeError.h"
#include "platform/StandardMessageCodec.h"

namespace {

// The application side writes every integer in the 64-bit form.
const StandardMessageCodec& codec() {
    // Built on first use, then shared by outgoing requests and the re-open handler's answers.
    static const StandardMessageCodec instance(StandardMessageCodec::IntegerForm::always64);
    return instance;
}

// For "PowerCommandsApi" and "sleep" the base name is halvane_desktop_app.PowerCommandsApi.sleep;
// the messenger's helper then takes the suffix.
QString channelName(const QString& api, const QString& method, const QString& suffix) {
    return BinaryMessenger::channelName(QStringLiteral("halvane_desktop_app.%1.%2").arg(api, method), suffix);
}

BridgeError channelError(const QString& channel) {
    return BridgeError(QStringLiteral("channel-error"),
                       QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel));
}

// Sends the request and returns the host's success list, or throws the BridgeError of the
// reply. A reply that is not a list counts as no reply at all. Uses the messenger only before
// it first waits and keeps the rest by value, so the client may go away while the call is
// outstanding.
QCoro::Task<MessageValue::List> callHost(BinaryMessenger& messenger, QString channel, MessageValue request) {
    const std::optional<QByteArray> reply = co_await messenger.send(channel, codec().encode(request));
    // A missing reply and one that fails to decode both become a default value, so the list check
    // below handles them too.
    const MessageValue decoded = reply ? codec().decode(*reply).valueOr(MessageValue()) : MessageValue();
    // Points into decoded, which therefore has to outlive the uses of the list below.
    const MessageValue::List* list = decoded.asList();
    if (!list)
        throw channelError(channel);
    // Length tells success from failure: [] and [true] are successes, while [code, message,
    // details] has three items and is thrown.
    if (list->size() > 1)
        throw BridgeError::fromList(*list);
    co_return *list;
}

QCoro::Task<void> callVoid(BinaryMessenger& messenger, QString channel, MessageValue request = {}) {
    co_await callHost(messenger, std::move(channel), std::move(request));
}

QCoro::Task<bool> callBool(BinaryMessenger& messenger, QString channel) {
    const MessageValue::List list = co_await callHost(messenger, std::move(channel), {});
    // Both [] and [null] end here, although callVoid would accept them.
    if (list.empty() || list.front().isNull())
        throw BridgeError(QStringLiteral("null-error"),
                          QStringLiteral("Host platform returned null value for non-null return value."));
    // Tests whether the item is a boolean, not its value: [false] passes and returns false.
    if (!list.front().asBool())
        throw BridgeError(QStringLiteral("invalid-reply"),
                          QStringLiteral("Host platform returned %1 for a boolean return value.")
                              .arg(list.front().toString()));
    co_return *list.front().asBool();
}

} // namespace

// Keeps a reference, so the messenger must be alive whenever a command is called.
PowerCommandsApi::PowerCommandsApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix)
    : _binaryMessenger(binaryMessenger)
    , _messageChannelSuffix(std::move(messageChannelSuffix)) {}

QCoro::Task<void> PowerCommandsApi::shutdown() {
    // The task is callVoid's own and holds the channel name by value, so it does not refer back to
    // this client.
    return callVoid(_binaryMessenger, channelName("PowerCommandsApi", "shutdown", _messageChannelSuffix));
}

QCoro::Task<void> PowerCommandsApi::restart() {
    return callVoid(_binaryMessenger, channelName("PowerCommandsApi", "restart", _messageChannelSuffix));
}

QCoro::Task<void> PowerCommandsApi::sleep() {
    return callVoid(_binaryMessenger, channelName("PowerCommandsApi", "sleep", _messageChannelSuffix));
}

LaunchAtStartupApi::LaunchAtStartupApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix)
    : _binaryMessenger(binaryMessenger)
    , _messageChannelSuffix(std::move(messageChannelSuffix)) {}

QCoro::Task<bool> LaunchAtStartupApi::launchAtStartupIsEnabled() {
    return callBool(_binaryMessenger,
                    channelName("LaunchAtStartupApi", "launchAtStartupIsEnabled", _messageChannelSuffix));
}

// The flag travels as a one-item list, [true] or [false]; the calls without arguments pass a
// default value instead.
QCoro::Task<void> LaunchAtStartupApi::launchAtStartupSetEnabled(bool enabled) {
    return callVoid(_binaryMessenger,
                    channelName("LaunchAtStartupApi", "launchAtStartupSetEnabled", _messageChannelSuffix),
                    MessageValue::list({enabled}));
}

QCoro::Task<bool> LaunchAtStartupApi::checkAndConsumeLoginItemLaunch() {
    return callBool(_binaryMessenger, channelName("LaunchAtStartupApi", "checkAndConsumeLoginItemLaunch",
                                                  _messageChannelSuffix));
}

QCoro::Task<void> LaunchAtStartupApi::markNextLaunchAsLoginItem() {
    return callVoid(_binaryMessenger,
                    channelName("LaunchAtStartupApi", "markNextLaunchAsLoginItem", _messageChannelSuffix));
}

AppLifecycleApi::AppLifecycleApi(BinaryMessenger& binaryMessenger, QString messageChannelSuffix)
    : _binaryMessenger(binaryMessenger)
    , _messageChannelSuffix(std::move(messageChannelSuffix)) {}

QCoro::Task<void> AppLifecycleApi::allowTermination() {
    return callVoid(_binaryMessenger,
                    channelName("AppLifecycleApi", "allowTermination", _messageChannelSuffix));
}

QCoro::Task<void> AppLifecycleApi::terminateApp() {
    return callVoid(_binaryMessenger, channelName("AppLifecycleApi", "terminateApp", _messageChannelSuffix));
}

QCoro::Task<void> AppLifecycleApi::showInDock() {
    return callVoid(_binaryMessenger, channelName("AppLifecycleApi", "showInDock", _messageChannelSuffix));
}

QCoro::Task<void> AppLifecycleApi::hideFromDock() {
    return callVoid(_binaryMessenger, channelName("AppLifecycleApi", "hideFromDock", _messageChannelSuffix));
}

// The channel name depends on the suffix, so removing a handler takes the same suffix it was
// installed with.
void AppReopenApi::setUp(BinaryMessenger& binaryMessenger, AppReopenApi* api,
                         const QString& messageChannelSuffix) {
    const QString name = channelName("AppReopenApi", "onAppReopen", messageChannelSuffix);
    if (!api) {
        binaryMessenger.setMessageHandler(name, nullptr);
        return;
    }
    binaryMessenger.setMessageHandler(name, [api](const QByteArray&, BinaryReply reply) {
        // An empty list is the success answer, matching the length rule in callHost.
        MessageValue answer = MessageValue::List{};
        // BridgeError comes first to keep its own code and details; the other branches reduce a
        // failure to the code "error".
        try {
            api->onAppReopen();
        } catch (const BridgeError& error) {
            answer = error.toList();
        } catch (const std::exception& error) {
            answer = MessageValue::list({"error", QString::fromUtf8(error.what()), nullptr});
        } catch (...) {
            answer = MessageValue::list({"error", "unknown exception", nullptr});
        }
        // Runs after success and after a caught failure alike, so the host gets an answer either
        // way.
        reply(codec().encode(answer));
    });
}
