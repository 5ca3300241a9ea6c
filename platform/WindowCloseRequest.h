#pragma once

#include <QEvent>

// How the host's window and the application's window manager agree on the close button. The
// application sets the property on the window while it handles the close itself; the host then
// neither hides nor closes the window but sends it this event, which the application's event
// filter turns into its close notification. A close while the host is ending goes through as usual.
namespace windowCloseRequest {

inline constexpr const char* kHandledByAppProperty = "halvaneCloseHandledByApp";
// A fixed number, the same in the host and in the application library.
inline constexpr QEvent::Type kEventType = QEvent::Type(QEvent::User + 0x4856);

} // namespace windowCloseRequest
