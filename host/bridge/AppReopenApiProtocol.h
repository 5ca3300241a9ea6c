#pragma once

#include "platform/BridgeError.h"

#include <functional>
#include <optional>

namespace host {

// The host's way to tell the application that the user re-opened it.
class AppReopenApiProtocol {
public:
    // Called once on the main thread: no error on success.
    using Completion = std::function<void(std::optional<BridgeError> error)>;

    virtual ~AppReopenApiProtocol() = default;

    virtual void onAppReopen(Completion completion) = 0;
};

} // namespace host
