/*
 * Replaces the real application object in host tests, keeping the activation policy as state and
 * the requests as a list of short names.
 */
#pragma once

#include "host/HostApplication.h"

#include <QStringList>

namespace halvane::test {

// Records what the host asks of the application object, in order.
class FakeHostApplication : public host::HostApplication {
public:
    host::ActivationPolicy activationPolicy() const override { return policy; }
    void setActivationPolicy(host::ActivationPolicy value) override {
        policy = value;
        // A policy other than regular is logged as "accessory".
        calls << (value == host::ActivationPolicy::regular ? "regular" : "accessory");
    }
    void activateIgnoringOtherApps() override { calls << "activate"; }
    void orderOutAllWindows() override { calls << "orderOut"; }
    void terminate() override { calls << "terminate"; }
    void terminateNow() override { calls << "terminateNow"; }

    // A test may set this directly, which leaves no entry in calls.
    host::ActivationPolicy policy = host::ActivationPolicy::regular;
    QStringList calls;
};

} // namespace halvane::test
