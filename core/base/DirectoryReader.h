#pragma once

#include "core/base/FileStat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quarnel
{

/// The status of one entry taken relative to its open folder (statx, never following a link), with what a walk needs
/// beyond `FileStat`: the raw device and whether the entry is the root of a mount (bind mounts included).
struct EntryStatus {
    FileStat stat;
    dev_t device = 0;
    bool isMountRoot = false;
};

/// Reads folders through their descriptors: getdents64 in large chunks and statx relative to the folder, so no
/// path is resolved again per entry. The one way the scan, the rule matcher, the safety checks and the Trash read a
/// folder.
namespace DirectoryReader
{

struct Entry {
    std::string name;
    /// The type the folder listing reports (DT_*); DT_UNKNOWN where the file system does not say.
    unsigned char type = 0;
};

/// One level of a folder as the rule matcher sees it: every entry, hidden ones included ("." and ".." never), in
/// the order the file system lists them, names kept as bytes.
struct Listing {
    struct Child {
        std::string name;
        /// Taken without following the entry: a symbolic link is `symlink` whatever it points to.
        FileKind kind = FileKind::other;

        bool operator==(const Child &) const = default;
    };

    /// The folder that was read.
    std::string path;
    std::vector<Child> children;

    bool operator==(const Listing &) const = default;
};

/// Lists `path` and takes each entry's status. Never fails: a folder that cannot be opened or read through has no
/// children, and an entry whose status fails is left out. The folder itself is opened following a symbolic link.
Listing read(const std::string &path);

/// Only the entry names, without per-entry status; absent when the folder cannot be opened or read through (a
/// partial listing could hide the one entry that matters). Opened following a symbolic link.
std::optional<std::vector<std::string>> entryNames(const std::string &path);

/// The entries of the open folder `fd`, without "." and "..", in the order the file system lists them. Reads from
/// the folder's current position. Sets `error` to the errno of a failed read (what was read before stays).
std::vector<Entry> list(int fd, int &error);

/// The status of `name` in the open folder `fd` (or of a path, with AT_FDCWD); absent when statx fails (errno tells
/// why).
std::optional<EntryStatus> status(int fd, const char *name);

/// Opens the folder `relative` below the open folder `base` for reading, refusing any symbolic link on the way and
/// any crossing into another mount; -1 with errno on failure. `relative` may have several components.
int openBelow(int base, const char *relative);

/// What `openBelow` falls back to on kernels without openat2: one component at a time, none of them a link, never
/// "..". It does not refuse mount crossings: the walks test each folder's device and mount-root attribute before
/// they open it.
int openComponentwise(int base, const char *relative);

} // namespace DirectoryReader

} // namespace quarnel
