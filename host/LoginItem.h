#pragma once

#include "platform/Result.h"

namespace host {

// The application's own entry among the programs the system starts at login.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // Both fail with the system's error when the system refuses.
    virtual Result<void> registerItem() = 0;
    virtual Result<void> unregisterItem() = 0;
};

} // namespace host
