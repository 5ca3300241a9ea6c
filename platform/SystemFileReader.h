#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Reads the kernel's /proc and /sys files below a root directory ("/" on a real system), so
// tests can point it at a fixture tree. Paths are given as the system writes them
// ("/proc/net/route") and resolved below the root.
class SystemFileReader {
public:
    explicit SystemFileReader(QString root = QStringLiteral("/"));

    const QString& root() const { return _root; }

    // The whole file, or none when it is missing or unreadable.
    std::optional<QByteArray> read(const QString& path) const;
    // Whether the path exists (a symbolic link counts when its target exists).
    bool exists(const QString& path) const;
    // The names in a directory, or none when it cannot be opened.
    std::optional<QStringList> entries(const QString& directory) const;

private:
    QByteArray resolve(const QString& path) const;

    QString _root;
};
