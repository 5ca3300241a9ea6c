#pragma once

#include "app/services/system/SystemPrograms.h"
#include "platform/OsForm.h"

#include <QString>
#include <memory>

class GuiLoginItem;
class ProcessRunner;
class ServiceManager;

// The application's one place that turns an OS form into the classes of that form.

// The daemon's service manager on the real system root: launchd or systemd.
std::unique_ptr<ServiceManager> serviceManagerFor(OsForm form, SystemPrograms programs = {});
// The user's login item for `executablePath`: a System Events login item or an XDG autostart entry.
std::unique_ptr<GuiLoginItem> guiLoginItemFor(OsForm form, ProcessRunner& processRunner,
                                              const QString& executablePath, SystemPrograms programs = {});
