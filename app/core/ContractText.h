#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

// The daemon's contract (contract/) speaks plain UTF-8 strings; these carry its texts into Qt.

inline QString contractText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QByteArray contractBytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}
