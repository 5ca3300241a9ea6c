#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

// The answer to one message, handed to the channel's handler. Copies share it; the first call
// answers and later calls are ignored. A message left unanswered when the last copy goes away is
// answered with the absent reply, so a sender never waits forever on a forgetful handler.
class BinaryReply {
public:
    using Deliver = std::function<void(std::optional<QByteArray> reply)>;

    explicit BinaryReply(Deliver deliver);

    void operator()(std::optional<QByteArray> reply) const;

private:
    class State;
    std::shared_ptr<State> _state;
};
