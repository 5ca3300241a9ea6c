#pragma once

#include <stdexcept>

// A misuse of the service locator: a lookup of a type that is not registered or not ready yet,
// a second registration of a type, or lazy factories that need each other.
class ServiceLocatorError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
