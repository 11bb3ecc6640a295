#pragma once

#include "core/base/FileStat.h"

#include <fts.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// Owns one physical fts walk (symbolic links are never followed, the working directory never changes) that stays
/// on the device of its start and neither lists nor enters a mount point below it, bind mounts included.
/// Not copyable; one thread at a time.
class FTSWalker
{
public:
    struct Child {
        std::string name;
        FileKind kind = FileKind::other;
        std::optional<FileStat> stat; // absent when the walk could not obtain the entry's status
    };

    /// Opens a walk of `path`; nullptr when it cannot be opened.
    static std::unique_ptr<FTSWalker> open(const std::string &path);

    ~FTSWalker();

    FTSWalker(const FTSWalker &) = delete;
    FTSWalker &operator=(const FTSWalker &) = delete;

    /// The next entry (fts_read), or nullptr at the end or when the walk failed (see `error`). A folder below the
    /// start that is a mount point is returned once, marked (see `isMountPoint`), and is not entered.
    FTSENT *read();

    /// After `read` gave nullptr: 0 when the walk reached its end, else the errno that stopped it early (memory, a
    /// path too long for the walk), whether `read` itself or the listing of the folder before failed.
    int error() const { return m_error; }

    /// Marks the folder just returned by `read` so the walk does not enter it.
    void skip(FTSENT *entry);

    /// The entries of the folder `read` returned last, in the order the file system lists them; empty when the
    /// folder is empty, cannot be listed, or is a mount point below the start. The walk then enters the folder with
    /// this same listing, so listing costs nothing extra.
    std::vector<Child> children();

    /// fts_children of the folder `read` returned last, for callers that use the walk's own entries; nullptr when
    /// the folder is empty or cannot be listed (a folder that cannot be read is returned again by `read`, marked
    /// FTS_DNR). A failure that stops the walk shows in `error` once `read` gives nullptr.
    FTSENT *childEntries();

    /// True for a folder below the start that lies on another device or is the root of a (bind) mount.
    static bool isMountPoint(const FTSENT *entry);

    FTS *fts() const { return m_fts; }

private:
    explicit FTSWalker(FTS *fts)
        : m_fts(fts)
    {
    }

    FTS *m_fts;
    FTSENT *m_last = nullptr;
    int m_error = 0;
    int m_listingError = 0; // of the last listing; fts stops without a word after some of them
    dev_t m_rootDevice = 0;
    bool m_haveRootDevice = false;
};

/// True when `path` (not followed if a link) is the root of a mount according to statx, which also knows bind
/// mounts of the same device. False when the kernel cannot tell.
bool isMountRoot(const char *path);

} // namespace quarnel
