#pragma once

#include "host/HostApplication.h"
#include "host/LoginItem.h"
#include "host/SystemPrograms.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"

namespace host {

// The system facilities behind the host's operations, in the form of one OS. The objects
// referred to outlive the main window.
struct HostFacilities {
    ProcessRunner& processRunner;
    SystemPrograms programs;
    PreferencesStore& preferences; // the host's own: "shouldStartHidden"
    HostApplication& application;
    LoginItem* loginItem; // none: the system has no login items for us
};

} // namespace host
