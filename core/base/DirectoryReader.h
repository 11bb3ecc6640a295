#pragma once

#include "core/base/FileStat.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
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

/// One chunk of a folder's entries as getdents64 returns it.
struct Chunk {
    /// 0 at the end, -1 with errno on failure, else the bytes read into `bytes`.
    long read(int fd);
    alignas(struct dirent64) char bytes[32 * 1024];
};

/// `list` without a copy of each name: calls `visit(name, type)` for each entry as it is read, the name valid only
/// during the call; `visit` returns false to stop there. Answers 0, or the errno of a failed read (what was visited
/// before stays visited).
template <typename Visit>
int forEachEntry(int fd, Visit &&visit)
{
    Chunk chunk;
    for (;;) {
        const long got = chunk.read(fd);
        if (got == 0)
            return 0;
        if (got < 0)
            return errno;
        for (long offset = 0; offset < got;) {
            const auto *record = reinterpret_cast<const struct dirent64 *>(chunk.bytes + offset);
            offset += record->d_reclen;
            const char *name = record->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            if (!visit(name, record->d_type))
                return 0;
        }
    }
}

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
