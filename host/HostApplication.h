#pragma once

#include "host/ActivationPolicy.h"

namespace host {

// The running application as the delegate and the bridge handlers change it.
class HostApplication {
public:
    virtual ~HostApplication() = default;

    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    // Brings the application to the front, whatever application is active now.
    virtual void activateIgnoringOtherApps() = 0;
    // Takes every window of the application off the screen.
    virtual void orderOutAllWindows() = 0;
    // Asks the application to quit; the request goes through the delegate's quit rules.
    virtual void terminate() = 0;
    // Ends the event loop with status 0, for a quit that has been granted.
    virtual void terminateNow() = 0;
};

} // namespace host
