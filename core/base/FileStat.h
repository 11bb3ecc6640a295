#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace quarnel
{

/// The identity of a file-system object. `device` is `st_dev` unchanged.
struct FileID {
    std::int64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileID &) const = default;
};

enum class FileKind {
    directory,
    regularFile,
    symlink,
    other, // devices, pipes, sockets, and wherever no status is available
};

std::string_view rawValue(FileKind kind);

/// Only the exact raw values ("directory", "regularFile", "symlink", "other") construct a kind.
std::optional<FileKind> fileKindFromRaw(std::string_view raw);

/// The status of one path, always taken without following a symbolic link.
struct FileStat {
    FileID fileID;
    FileKind kind = FileKind::other;
    std::uint64_t linkCount = 0;
    /// Blocks allocated × 512: the space on disk, not the length.
    std::int64_t allocatedBytes = 0;
    /// Modification time in seconds since 1970.
    double modified = 0;

    bool operator==(const FileStat &) const = default;

    static FileStat from(const struct stat &status);

    /// Absent when lstat fails for any reason.
    static std::optional<FileStat> lstat(const std::string &path);

    /// True only when lstat fails with ENOENT or ENOTDIR: the path is gone, not merely unreadable.
    static bool isMissing(const std::string &path);
};

FileKind fileKindOf(mode_t mode);

FileID fileIDOf(const struct stat &status);

/// A bijective 64-bit mixer: every input bit changes about half of the output bits.
constexpr std::uint64_t mix64(std::uint64_t x) noexcept
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

/// A random value chosen once per process that keys the hash of `FileID`: identities read from a file (the cleanup
/// log) cannot be chosen in advance to land in one bucket.
std::uint64_t fileIDHashKey() noexcept;

} // namespace quarnel

/// Both fields mixed under the process's key, so neither crafted nor sequential identities pile up in a bucket.
template <>
struct std::hash<quarnel::FileID> {
    size_t operator()(const quarnel::FileID &id) const noexcept
    {
        const std::uint64_t device = quarnel::mix64(static_cast<std::uint64_t>(id.device) ^ quarnel::fileIDHashKey());
        return static_cast<size_t>(quarnel::mix64(id.inode + device));
    }
};
