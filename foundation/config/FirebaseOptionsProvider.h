#pragma once

#include "foundation/config/FirebaseOptions.h"

// Supplies the cloud project's options for this platform.
class FirebaseOptionsProvider {
public:
    virtual ~FirebaseOptionsProvider() = default;
    virtual FirebaseOptions currentPlatform() const = 0;
};
