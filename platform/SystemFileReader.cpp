/*
 * Maps each given path below the root and asks the system directly with open, stat and opendir.
 * The constructor fixes the root's form once, and resolve() relies on that for every lookup.
 */
#include "platform/SystemFileReader.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

SystemFileReader::SystemFileReader(QString root)
    : _root(std::move(root)) {
    // Trailing slashes go because resolve() makes sure that the path starts with one: root "/"
    // becomes empty, so "/proc/stat" stays "/proc/stat", and root "/tmp/x/" gives
    // "/tmp/x/proc/stat".
    while (_root.endsWith(QLatin1Char('/')))
        _root.chop(1);
}

QByteArray SystemFileReader::resolve(const QString& path) const {
    return (_root + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path)).toLocal8Bit();
}

// Plain reads: kernel files report a size of 0 or 4096 whatever they hold, so read to the end.
std::optional<QByteArray> SystemFileReader::read(const QString& path) const {
    const int fd = ::open(resolve(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte came, so try again rather than report a
        // failure.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

bool SystemFileReader::exists(const QString& path) const {
    struct stat info {};
    return ::stat(resolve(path).constData(), &info) == 0;
}

std::optional<QStringList> SystemFileReader::entries(const QString& directory) const {
    const auto closeDir = [](DIR* d) {
        ::closedir(d);
    };
    const std::unique_ptr<DIR, decltype(closeDir)> dir(::opendir(resolve(directory).constData()), closeDir);
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QString name = QString::fromLocal8Bit(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    // readdir gives the names in no set order; sorting makes the result repeatable.
    names.sort();
    return names;
}
