/*
 * Closes descriptors in two ways: one ignores the result, the other turns a failed close into an
 * exception.
 */
#include "core/FileDescriptor.h"

#include <cerrno>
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
    const int fd = release();
    if (fd < 0)
        return;
    // After EINTR Linux has already freed the descriptor, so a retry could close another thread's
    // file.
    if (::close(fd) != 0 && errno != EINTR)
        throw std::system_error(errno, std::generic_category(), "close");
}

} // namespace quarnel
