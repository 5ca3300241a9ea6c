#pragma once

#include "app/models/ServerStatus.h"

#include <QString>
#include <ostream>

// Readable GoogleTest output for Qt text and the server status.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(ServerStatus status, std::ostream* os) {
    *os << serverStatusText(status).toStdString();
}
