#pragma once

// Who asked for a start: the person (Start in the window or the tray) or the application on its
// own (a hidden start, a restart on a new port). Only the person is ever asked for an
// administrator's consent.
enum class RequestedBy { application, person };
