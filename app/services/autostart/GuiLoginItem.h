#pragma once

#include "app/services/system/SystemPrograms.h"
#include "platform/Result.h"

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

    // Whether the login item is there; false when that cannot be found out.
    virtual QCoro::Task<bool> exists() = 0;
    // False when there is nothing to add (no application to start); fails when adding could not
    // even be tried.
    virtual QCoro::Task<Result<bool>> add() = 0;
    // Succeeds once the removal has been carried out.
    virtual QCoro::Task<Result<void>> remove() = 0;
};
