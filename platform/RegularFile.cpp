#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Result<OpenedFile> openRegularFile(QFile& file, const QString& path) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(std::error_code(errno, std::generic_category()), path);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return systemFailure(std::error_code(error, std::generic_category()), path);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        return Failure{QStringLiteral("%1: not a regular file").arg(path)};
    }
    // Reads of a regular file never block; the flag only mattered for open().
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Failure{QStringLiteral("%1: %2").arg(path, file.errorString())};
    }
    return OpenedFile{{quint64(status.st_dev), quint64(status.st_ino)}, qint64(status.st_size)};
}
