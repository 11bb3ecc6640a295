/*
 * Wraps the raw descriptor calls so that failures surface as exceptions carrying errno, while
 * short transfers and interrupted calls are handled inside the loops. The functions work on
 * descriptors they do not own: neither writeAll nor readAll closes or rewinds, so both continue
 * from the current offset.
 */
#include "core/base/FileIO.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarnel
{

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

void FileDescriptor::closeChecked()
{
    // Ownership is given up before closing, so the destructor cannot close the same number again
    // when this throws.
    const int fd = release();
    if (fd < 0)
        return;
    if (::close(fd) != 0 && errno != EINTR)
        FileIO::throwError(errno, "close");
}

namespace FileIO
{

void throwError(int code, std::string_view action, std::string_view subject)
{
    std::string what(action);
    what += subject;
    throw std::system_error(code != 0 ? code : EIO, std::generic_category(), what);
}

void writeAll(int fd, std::string_view bytes, const std::string &what)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwError(errno, "write ", what);
        // No progress and no error: give up rather than spin.
        if (n == 0)
            throwError(EIO, "write ", what);
        written += static_cast<size_t>(n);
    }
}

std::string readAll(int fd, const std::string &what)
{
    std::string contents;

    struct stat status {
    };

    // The size is only a hint that saves reallocations: a file may grow, and pipes report none, so
    // the loop reads until read returns 0.
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        contents.reserve(static_cast<size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwError(errno, "read ", what);
        if (n == 0)
            return contents;
        contents.append(buffer, static_cast<size_t>(n));
    }
}

void makeDirectories(const std::string &path, mode_t mode)
{
    if (path.empty() || path[0] != '/')
        throwError(EINVAL, "mkdir ", path);
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // "/a//b" gives the prefixes "/a", "/a/" and "/a//b"; the one ending in "/" names a folder
        // already handled and is skipped. EEXIST is the normal answer for parents.
        if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST)
            throwError(errno, "mkdir ", prefix);
        if (slash == std::string::npos)
            return;
    }
}

} // namespace FileIO

} // namespace quarnel
