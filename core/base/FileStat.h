#pragma once

#include "core/base/Json.h"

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

Json toJson(const FileID &id);

Json toJson(FileKind kind);

/// Requires "device" and "inode" with whole numbers in range; other members are ignored.
Decoded<FileID> decodeFileID(const Json &json);

/// Throwing form for decoders that nest a FileID: throws `DecodeError`.
FileID fileIDFromJson(const Json &json);

} // namespace quarnel

template <>
struct std::hash<quarnel::FileID> {
    size_t operator()(const quarnel::FileID &id) const noexcept
    {
        const size_t h = std::hash<std::int64_t>{}(id.device);
        return h ^ (std::hash<std::uint64_t>{}(id.inode) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    }
};
