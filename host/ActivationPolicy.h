#pragma once

namespace host {

// Whether the application shows in the Dock and the menu bar (regular) or lives only in its
// tray icon (accessory). On Linux the policy is recorded; the window's taskbar entry follows
// the window's visibility.
enum class ActivationPolicy { regular = 0, accessory = 1 };

} // namespace host
