/*
 * Sends an exit code to the hook if one is set, otherwise to Qt's event loop, which returns it
 * from exec.
 */
#include "app/core/ProcessExit.h"

#include <QCoreApplication>

namespace {

std::function<void(int)>& hook() {
    static std::function<void(int)> instance;
    return instance;
}

} // namespace

namespace processExit {

void exit(int code) {
    if (hook())
        hook()(code);
    else
        QCoreApplication::exit(code);
}

void setHook(std::function<void(int)> newHook) {
    hook() = std::move(newHook);
}

} // namespace processExit
