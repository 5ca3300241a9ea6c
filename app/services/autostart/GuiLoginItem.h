#pragma once

#include "app/services/system/SystemPrograms.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class ProcessRunner;

// The user's login item that starts the application hidden when the user logs in (the GUI
// auto-start of the standalone mode). The macOS form is a System Events login item, the Linux
// form an XDG autostart entry.
class GuiLoginItem {
public:
    virtual ~GuiLoginItem() = default;

    // The form of the system this binary runs on, for the running executable.
    static std::unique_ptr<GuiLoginItem>
    forThisSystem(ProcessRunner& processRunner, const QString& executablePath, SystemPrograms programs = {});

    // Whether the login item is there; false when that cannot be found out.
    virtual QCoro::Task<bool> exists() = 0;
    // False when there is nothing to add (no application to start); throws std::runtime_error
    // when adding could not even be tried.
    virtual QCoro::Task<bool> add() = 0;
    // True once the removal has been carried out; false when it could not be.
    virtual QCoro::Task<bool> remove() = 0;
};
