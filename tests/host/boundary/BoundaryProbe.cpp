// A stand-in for App built the way App is: a shared module with its own static copy of
// halvane_platform and the exported entry. It answers on a channel of the engine's messenger
// whether the messenger it received is, to its own code, the same class as the host's.
#include "platform/HostEngine.h"
#include "platform/StandardMessageCodec.h"

extern "C" Q_DECL_EXPORT void halvane_app_main(HostEngine* engine) {
    BinaryMessenger& messenger = engine->binaryMessenger();
    messenger.setMessageHandler(BinaryMessenger::channelName("probe.boundary", {}),
                                [&messenger](const QByteArray&, BinaryReply reply) {
                                    QObject* asObject = &messenger;
                                    const MessageValue answer = MessageValue::list({
                                        qobject_cast<BinaryMessenger*>(asObject) != nullptr,
                                        asObject->metaObject() == &BinaryMessenger::staticMetaObject,
                                        asObject->inherits("BinaryMessenger"),
                                    });
                                    reply(StandardMessageCodec().encode(answer));
                                });
}
