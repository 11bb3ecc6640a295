/*
 * Gives the test binary its own getdents64, which lets one armed folder fail from its second read
 * on. The scoped object writes the folder's device and inode and the error into a single
 * process-wide record; the replacement looks at that record under the same mutex and otherwise
 * goes on to the kernel.
 */
#include "tests/support/FaultInjection.h"

#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace
{

struct ListingFailure {
    std::mutex mutex; // the sizer lists folders on several threads
    bool armed = false;
    dev_t device = 0;
    ino_t inode = 0;
    int error = 0;
    int reads = 0;
};

ListingFailure &listingFailure()
{
    // Built at first use, so a listing made during static initialization already finds a working
    // mutex.
    static ListingFailure state;
    return state;
}

} // namespace

extern "C" ssize_t getdents64(int fd, void *buffer, size_t length) noexcept
{
    ListingFailure &failure = listingFailure();
    {
        std::lock_guard lock(failure.mutex);

        struct stat status {
        };

        // The count rises for the armed folder alone, since && stops at the first false test: read
        // 0 passes, reads 1, 2 and so on fail.
        if (failure.armed && ::fstat(fd, &status) == 0 && status.st_dev == failure.device
            && status.st_ino == failure.inode && failure.reads++ > 0) {
            errno = failure.error;
            return -1;
        }
    }
    // A raw system call, as the name getdents64 would lead back here; made after the lock is
    // released, so listings still run side by side.
    return static_cast<ssize_t>(::syscall(SYS_getdents64, fd, buffer, length));
}

namespace quarnel::test
{

ScopedListingFailure::ScopedListingFailure(const std::string &folder, int error)
{
    struct stat status {
    };

    if (::stat(folder.c_str(), &status) != 0)
        throw std::system_error(errno, std::generic_category(), "stat " + folder);
    ListingFailure &failure = listingFailure();
    std::lock_guard lock(failure.mutex);
    failure.device = status.st_dev;
    failure.inode = status.st_ino;
    failure.error = error;
    failure.reads = 0;
    failure.armed = true;
}

ScopedListingFailure::~ScopedListingFailure()
{
    ListingFailure &failure = listingFailure();
    std::lock_guard lock(failure.mutex);
    failure.armed = false;
}

} // namespace quarnel::test
