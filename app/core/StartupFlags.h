#pragma once

// Process-wide start-up facts, settled once by the start-up sequence before any screen or state
// machine exists, and read by them afterwards.
namespace startup {

// True when this start keeps the window hidden and starts the server on its own.
bool startMinimized();
void setStartMinimized(bool value);

} // namespace startup
