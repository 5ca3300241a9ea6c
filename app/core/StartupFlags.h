#pragma once

// Process-wide start-up facts, settled once by the start-up sequence before any screen or state
// machine exists, and read by them afterwards.
namespace startup {

// True when this start keeps the window hidden and starts the server on its own.
bool startMinimized();
void setStartMinimized(bool value);

// True when Halvane Desktop already ran for another user of this computer when this one
// started: its server may hold the port this one wants.
bool anotherUsersCopyRuns();
void setAnotherUsersCopyRuns(bool value);

// The loopback port where this copy listens for later copies; 0 until it does. The server
// cannot have it as well.
int instancePort();
void setInstancePort(int port);

} // namespace startup
