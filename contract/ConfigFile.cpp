/*
 * Loads a small regular file into memory in chunks, after checking its kind and size. The checks
 * use the open descriptor and not the path, so the file examined is the file read even if the path
 * is replaced meanwhile. Descriptor closes it on every return.
 */
#include "contract/ConfigFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace contract {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd)
        : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0)
            ::close(_fd);
    }
    // A copy would close the same descriptor a second time.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

} // namespace

ConfigFile readConfigFile(const std::string& path) {
    using Status = ConfigFile::Status;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return {Status::missing, {}};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return {Status::missing, {}};
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kConfigFileLimit)
        return {Status::invalid, {}};

    std::string text;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        // A signal interrupted the read before any data arrived, so trying again loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {Status::missing, {}};
        if (n == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
        // The size from fstat may be out of date by now. Exactly 65536 bytes still pass; one more
        // is invalid.
        if (text.size() > kConfigFileLimit) // grew while being read
            return {Status::invalid, {}};
    }
    return {Status::read, std::move(text)};
}

} // namespace contract
