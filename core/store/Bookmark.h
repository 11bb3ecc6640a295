#pragma once

#include "core/base/FileStat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Bookmarks of folders: a few bytes that find a folder again after it was renamed in place. The bytes are a small
/// versioned record of the folder's path and identity (device and inode); settings.json stores them in Base64.
/// A move into another parent folder is not followed.
namespace quarnel::Bookmark
{

/// What the bytes hold.
struct Record {
    std::string path;
    FileID fileID;

    bool operator==(const Record &) const = default;
};

/// The version that `encode` writes and the only one `decode` accepts.
inline constexpr std::uint8_t currentVersion = 1;

/// "QBMK", the version byte, the device and the inode as 8 bytes each (little-endian), then the path's bytes.
std::string encode(const Record &record);

/// Absent unless the bytes are exactly such a record of the current version with an absolute path that is valid
/// UTF-8 and holds no NUL byte.
std::optional<Record> decode(std::string_view bytes);

/// The bytes for what is at the absolute `path` now (following a symbolic link, as the path's user would). Absent
/// when nothing is there or it cannot be examined, and for a path that is not valid UTF-8 (such a path is never
/// recorded).
std::optional<std::string> make(const std::string &path);

struct Resolution {
    std::string path;
    /// The folder is no longer where the bytes say, or something else is there now: make new bytes.
    bool isStale = false;

    bool operator==(const Resolution &) const = default;
};

/// Finds the recorded folder again:
/// - the same identity at the recorded path: that path, not stale;
/// - else a directory with that identity directly inside the recorded parent folder (it was renamed): its path,
///   stale; names that are not valid UTF-8 are passed over;
/// - else the recorded path as it is: stale when something else is there now, not stale when nothing is.
/// Absent only when the bytes do not decode. Lists the parent folder once in the rename case; never throws.
std::optional<Resolution> resolve(std::string_view bytes);

} // namespace quarnel::Bookmark
