/*
 * Turns the system's stat data into the program's own value types and supplies the per-process key
 * for hashing file identities. Both conversions and lookups go through one mapping each: from()
 * for a whole status, rawValue for kind names, which fileKindFromRaw searches in reverse so the
 * two directions cannot disagree.
 */
#include "core/base/FileStat.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <sys/random.h>

namespace quarnel
{

std::uint64_t fileIDHashKey() noexcept
{
    // A static local is initialised once, even with several threads calling; a key that changed
    // later would make entries already in a hash table unfindable.
    static const std::uint64_t key = [] {
        std::uint64_t value = 0;
        // GRND_NONBLOCK makes the call fail rather than wait while the system's random pool is not
        // ready yet. The function is noexcept, so an exception from random_device has to be caught
        // here.
        if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
            try {
                std::random_device device;
                value = (std::uint64_t{device()} << 32) ^ device();
            } catch (...) {
                value = reinterpret_cast<std::uintptr_t>(&value); // still unknown ahead of the run
            }
        }
        return value;
    }();
    return key;
}

std::string_view rawValue(FileKind kind)
{
    switch (kind) {
    case FileKind::directory:
        return "directory";
    case FileKind::regularFile:
        return "regularFile";
    case FileKind::symlink:
        return "symlink";
    case FileKind::other:
        return "other";
    }
    return "other";
}

std::optional<FileKind> fileKindFromRaw(std::string_view raw)
{
    for (FileKind kind : {FileKind::directory, FileKind::regularFile, FileKind::symlink, FileKind::other}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

FileKind fileKindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return FileKind::directory;
    case S_IFREG:
        return FileKind::regularFile;
    case S_IFLNK:
        return FileKind::symlink;
    default:
        return FileKind::other;
    }
}

FileID fileIDOf(const struct stat &status)
{
    return FileID{static_cast<std::int64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileStat FileStat::from(const struct stat &status)
{
    // The values follow the declaration order of FileStat's fields. st_blocks counts 512-byte
    // units whatever the file system's block size, so 8 blocks are 4096 bytes; 10 s and 500000000
    // ns become 10.5.
    return FileStat{
        fileIDOf(status),
        fileKindOf(status.st_mode),
        static_cast<std::uint64_t>(status.st_nlink),
        static_cast<std::int64_t>(status.st_blocks) * 512,
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9,
    };
}

std::optional<FileStat> FileStat::lstat(const std::string &path)
{
    struct stat status {
    };

    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return from(status);
}

bool FileStat::isMissing(const std::string &path)
{
    struct stat status {
    };

    if (::lstat(path.c_str(), &status) == 0)
        return false;
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist below it.
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace quarnel
