#pragma once

namespace host {

// The application's own entry among the programs the system starts at login.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    virtual bool isEnabled() const = 0;
    // Both throw std::system_error when the system refuses.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

} // namespace host
