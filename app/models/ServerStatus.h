#pragma once

#include <QMetaType>
#include <QString>

enum class ServerStatus { stopped, starting, running, stopping, error };

// "stopped", "running", …
QString serverStatusName(ServerStatus status);
// "ServerStatus.running": the form log lines use.
QString serverStatusText(ServerStatus status);

Q_DECLARE_METATYPE(ServerStatus)
