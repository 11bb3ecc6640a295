/*
 * Reads a regular file, or at most `limit` bytes from its start or end, into a string. The file is
 * opened first and judged through its descriptor, so type and size belong to the file being read.
 * That size fixes the length to fill, and bytes appended later are left out.
 */
#include "core/base/BoundedRead.h"

#include "core/base/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel
{

std::optional<std::string> readFileLimited(
    const std::string &path, std::size_t limit, ReadPart part, FinalLink finalLink)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test then
    // refuses it.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (finalLink == FinalLink::refuse)
        flags |= O_NOFOLLOW;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    const FileDescriptor descriptor(fd); // read-only: nothing to lose on a failing close

    struct stat status {
    };

    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;

    const auto size = static_cast<unsigned long long>(status.st_size);
    std::size_t length = 0;
    off_t offset = 0;
    if (size <= limit) {
        length = static_cast<std::size_t>(size);
    } else if (part == ReadPart::whole) {
        return std::nullopt;
    } else {
        length = limit;
        // With 1000 bytes and a limit of 300, reading starts at offset 700.
        if (part == ReadPart::tail)
            offset = static_cast<off_t>(size - limit);
    }

    std::string bytes(length, '\0');
    std::size_t filled = 0;
    while (filled < length) {
        // A short read is continued from the first byte still missing.
        const ssize_t n = ::pread(fd, bytes.data() + filled, length - filled, offset + static_cast<off_t>(filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break; // the file shrank since fstat
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace quarnel
