/*
 * Keeps the delivery function in one shared state, which the first answer empties and whose
 * destructor answers for a silent handler.
 */
#include "platform/BinaryReply.h"

class BinaryReply::State {
public:
    explicit State(Deliver deliver)
        : _deliver(std::move(deliver)) {}
    ~State() { answer(std::nullopt); }

    void answer(std::optional<QByteArray> reply) {
        // Emptied before the call, so a repeated or nested answer finds nothing to deliver.
        if (Deliver deliver = std::exchange(_deliver, nullptr))
            deliver(std::move(reply));
    }

private:
    Deliver _deliver;
};

BinaryReply::BinaryReply(Deliver deliver)
    : _state(std::make_shared<State>(std::move(deliver))) {}

void BinaryReply::operator()(std::optional<QByteArray> reply) const {
    _state->answer(std::move(reply));
}
