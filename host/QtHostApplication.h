#pragma once

#include "host/HostApplication.h"

namespace host {

// The QApplication of this process. The activation policy is recorded only: without the macOS
// layer nothing here shows or hides a Dock icon.
class QtHostApplication : public HostApplication {
public:
    ActivationPolicy activationPolicy() const override { return _activationPolicy; }
    void setActivationPolicy(ActivationPolicy policy) override { _activationPolicy = policy; }
    void activateIgnoringOtherApps() override;
    void orderOutAllWindows() override;
    void terminate() override;
    void terminateNow() override;

private:
    ActivationPolicy _activationPolicy = ActivationPolicy::regular;
};

} // namespace host
