#include "tests/support/FaultInjection.h"

#include <cerrno>
#include <dirent.h>
#include <dlfcn.h>
#include <fts.h>
#include <mutex>
#include <string_view>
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
    static ListingFailure state;
    return state;
}

struct WalkFailure {
    bool armed = false;
    std::string folder;
    int error = 0;
    quarnel::test::ScopedWalkFailure::Where where = quarnel::test::ScopedWalkFailure::Where::listing;
    FTS *stopped = nullptr; // the walk that was stopped
};

WalkFailure &walkFailure()
{
    static WalkFailure state;
    return state;
}

template <typename Function>
Function realFunction(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool isArmedFolder(const FTSENT *entry)
{
    const WalkFailure &walk = walkFailure();
    return walk.armed && entry != nullptr && std::string_view(entry->fts_path, entry->fts_pathlen) == walk.folder;
}

} // namespace

extern "C" ssize_t getdents64(int fd, void *buffer, size_t length) noexcept
{
    ListingFailure &failure = listingFailure();
    {
        std::lock_guard lock(failure.mutex);

        struct stat status {
        };

        if (failure.armed && ::fstat(fd, &status) == 0 && status.st_dev == failure.device
            && status.st_ino == failure.inode && failure.reads++ > 0) {
            errno = failure.error;
            return -1;
        }
    }
    return static_cast<ssize_t>(::syscall(SYS_getdents64, fd, buffer, length));
}

extern "C" FTSENT *fts_children(FTS *fts, int options)
{
    static const auto real = realFunction<FTSENT *(*)(FTS *, int)>("fts_children");
    WalkFailure &walk = walkFailure();
    if (walk.where == quarnel::test::ScopedWalkFailure::Where::listing && walk.stopped == nullptr
        && isArmedFolder(fts->fts_cur)) {
        walk.stopped = fts;
        errno = walk.error;
        return nullptr;
    }
    return real(fts, options);
}

extern "C" FTSENT *fts_read(FTS *fts)
{
    static const auto real = realFunction<FTSENT *(*)(FTS *)>("fts_read");
    WalkFailure &walk = walkFailure();
    const bool duringRead = walk.where == quarnel::test::ScopedWalkFailure::Where::read;
    if (walk.armed && walk.stopped == fts) {
        if (duringRead)
            errno = walk.error;
        return nullptr; // a stopped walk leaves errno alone
    }
    FTSENT *entry = real(fts);
    if (duringRead && walk.stopped == nullptr && isArmedFolder(entry)) {
        walk.stopped = fts;
        errno = walk.error;
        return nullptr;
    }
    return entry;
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

ScopedWalkFailure::ScopedWalkFailure(const std::string &folder, int error, Where where)
{
    WalkFailure &walk = walkFailure();
    walk.folder = folder;
    walk.error = error;
    walk.where = where;
    walk.stopped = nullptr;
    walk.armed = true;
}

ScopedWalkFailure::~ScopedWalkFailure()
{
    WalkFailure &walk = walkFailure();
    walk.armed = false;
    walk.stopped = nullptr;
}

} // namespace quarnel::test
