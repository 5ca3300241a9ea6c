#pragma once

#include "host/HostFacilities.h"
#include "host/QtHostApplication.h"
#include "host/XdgAutostartLoginItem.h"
#include "platform/PreferencesStore.h"
#include "platform/ProcessRunner.h"

#include <optional>

namespace host {

// The facilities of the system the host runs on, chosen here and nowhere else: the fixed program
// table of the OS, the host's own preferences, and the login item where the system has one we
// support (the XDG autostart entry; on macOS the ServiceManagement layer belongs here).
class ThisSystem {
public:
    ThisSystem();

    HostFacilities facilities();
    PreferencesStore& preferences() { return _preferences; }
    HostApplication& application() { return _application; }

private:
    QtProcessRunner _processRunner;
    QtPreferencesStore _preferences;
    QtHostApplication _application;
    std::optional<XdgAutostartLoginItem> _loginItem;
};

} // namespace host
