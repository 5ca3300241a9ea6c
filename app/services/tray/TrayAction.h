#pragma once

#include <QMetaType>

// What the user chose in the tray.
enum class TrayAction { openWindow, startServer, stopServer, exit };

Q_DECLARE_METATYPE(TrayAction)
