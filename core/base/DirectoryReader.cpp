/*
 * Reads folders and opens subfolders through descriptors. `read` and `entryNames` open a path,
 * gather its entries with `list` and close the descriptor before returning; `read` also calls
 * `status` for each entry while the folder is still open. `openBelow` resolves a relative path
 * with one openat2 call and hands over to `openComponentwise` where the kernel lacks it. Functions
 * that are given a descriptor leave it open, and one returned by the two open functions is the
 * caller's to close.
 */
#include "core/base/DirectoryReader.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quarnel::DirectoryReader
{

namespace
{

// Covers the fields `status` copies; statx fills in the device numbers and attributes without a
// mask bit.
constexpr unsigned statusMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_BLOCKS | STATX_MTIME;

// Opens a folder to list, following a final symbolic link as a listing by path always has.
int openFolder(const std::string &path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
}

} // namespace

Listing read(const std::string &path)
{
    Listing listing{path, {}};
    const int fd = openFolder(path);
    if (fd < 0)
        return listing;
    int error = 0;
    std::vector<Entry> entries = list(fd, error);
    if (error == 0) {
        listing.children.reserve(entries.size());
        for (Entry &entry : entries) {
            // The kind comes from statx rather than from the listed type, which may be DT_UNKNOWN.
            // The name is moved only after `status` has used it.
            if (const auto entryStatus = status(fd, entry.name.c_str()))
                listing.children.push_back(Listing::Child{std::move(entry.name), entryStatus->stat.kind});
        }
    }
    ::close(fd);
    return listing;
}

std::optional<std::vector<std::string>> entryNames(const std::string &path)
{
    const int fd = openFolder(path);
    if (fd < 0)
        return std::nullopt;
    int error = 0;
    std::vector<Entry> entries = list(fd, error);
    ::close(fd);
    if (error != 0)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (Entry &entry : entries)
        names.push_back(std::move(entry.name));
    return names;
}

long Chunk::read(int fd)
{
    // A read interrupted by a signal is repeated, so callers see only real failures.
    for (;;) {
        const ssize_t got = ::getdents64(fd, bytes, sizeof bytes);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::vector<Entry> list(int fd, int &error)
{
    std::vector<Entry> entries;
    error = forEachEntry(fd, [&](const char *name, unsigned char type) {
        entries.push_back(Entry{std::string(name), type});
        return true;
    });
    return entries;
}

std::optional<EntryStatus> status(int fd, const char *name)
{
    struct statx status {
    };

    // AT_NO_AUTOMOUNT keeps a mere look at an entry from mounting something on it.
    if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statusMask, &status) != 0)
        return std::nullopt;

    struct stat converted {
    };

    converted.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
    converted.st_ino = status.stx_ino;
    converted.st_mode = status.stx_mode;
    converted.st_nlink = status.stx_nlink;
    converted.st_blocks = static_cast<blkcnt_t>(status.stx_blocks);
    converted.st_mtim.tv_sec = status.stx_mtime.tv_sec;
    converted.st_mtim.tv_nsec = status.stx_mtime.tv_nsec;
    EntryStatus result;
    result.stat = FileStat::from(converted);
    result.device = converted.st_dev;
#ifdef STATX_ATTR_MOUNT_ROOT
    // The mask tells whether the attribute is supported at all. Where it is not, the result is
    // false, so false does not prove that the entry is no mount root.
    result.isMountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
        && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#endif
    return result;
}

// Walks with one open descriptor at a time, closing the previous one after each step but never
// `base`.
int openComponentwise(int base, const char *relative)
{
    int fd = base;
    const char *component = relative;
    while (*component != '\0') {
        const char *end = std::strchr(component, '/');
        const std::string name = end != nullptr ? std::string(component, end) : std::string(component);
        int next = -1;
        // Empty components and "." stay in the same folder through a duplicate, so "a//b" opens a,
        // duplicates it, then opens b. ".." is refused even where it would stay below `base`.
        if (!name.empty() && name != "." && name != "..")
            next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        else if (name.empty() || name == ".")
            next = ::dup(fd);
        else
            errno = EXDEV;
        // Saved because closing the previous descriptor may overwrite the `errno` of the failed
        // open.
        const int error = errno;
        if (fd != base)
            ::close(fd);
        if (next < 0) {
            errno = error;
            return -1;
        }
        fd = next;
        component = end != nullptr ? end + 1 : component + std::strlen(component);
    }
    // When `relative` is empty no step was taken; a duplicate is returned so that the caller can
    // close the result without losing `base`.
    return fd == base ? ::dup(base) : fd;
}

int openBelow(int base, const char *relative)
{
    // Needed for the fallback above all: it would take the leading slash for an empty component
    // and open the rest below `base`.
    if (relative[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: a rename or mount raced with the lookup; it is safe to try again, a few times.
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, base, relative, &how, sizeof how);
        if (fd >= 0)
            return static_cast<int>(fd);
        if (errno == ENOSYS)
            return openComponentwise(base, relative);
        // Interrupted and raced lookups share one budget: attempts 0 to 8 make nine calls, and the
        // failure of the ninth is returned with its `errno`.
        if ((errno != EINTR && errno != EAGAIN) || attempt == 8)
            return -1;
    }
}

} // namespace quarnel::DirectoryReader
