#pragma once

#include "foundation/config/FirebaseOptionsProvider.h"

// The desktop application's cloud-project options, as read from the bundle's endpoints file.
class DesktopFirebaseOptionsProvider : public FirebaseOptionsProvider {
public:
    explicit DesktopFirebaseOptionsProvider(FirebaseOptions options)
        : _options(std::move(options)) {}

    FirebaseOptions currentPlatform() const override { return _options; }

private:
    FirebaseOptions _options;
};
