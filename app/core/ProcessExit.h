#pragma once

#include <functional>

// Ends the process's event loop with `code` (QCoreApplication::exit: the host refuses plain quit
// requests). Tests put a hook in its place to see the code without ending anything.
namespace processExit {

void exit(int code);
// An empty hook restores the real exit.
void setHook(std::function<void(int)> hook);

} // namespace processExit
