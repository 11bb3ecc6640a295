#include "core/base/FTSWalker.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace quarnel
{

namespace
{

constexpr long mountPointMark = 1;

} // namespace

bool isMountRoot(const char *path)
{
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx status {
    };

    // No fields requested: the attributes come for free, and AT_STATX_DONT_SYNC keeps network mounts quiet.
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, 0, &status) != 0)
        return false;
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
        && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
    (void)path;
    return false;
#endif
}

std::unique_ptr<FTSWalker> FTSWalker::open(const std::string &path)
{
    std::string copy = path; // fts_open wants mutable strings
    char *paths[] = {copy.data(), nullptr};
    FTS *fts = fts_open(paths, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (fts == nullptr)
        return nullptr;
    return std::unique_ptr<FTSWalker>(new FTSWalker(fts));
}

FTSWalker::~FTSWalker()
{
    fts_close(m_fts);
}

FTSENT *FTSWalker::read()
{
    errno = 0;
    FTSENT *entry = fts_read(m_fts);
    m_last = entry;
    if (entry == nullptr) {
        // At the end fts sets errno to 0. When a listing ran out of memory or path room, fts marks the walk stopped
        // and every later read answers nullptr leaving errno alone: that listing's errno is the reason.
        m_error = errno != 0 ? errno : m_listingError;
        return nullptr;
    }
    m_listingError = 0;
    if (entry->fts_level == FTS_ROOTLEVEL) {
        if (entry->fts_statp != nullptr && entry->fts_info != FTS_NS && entry->fts_info != FTS_NSOK) {
            m_rootDevice = entry->fts_statp->st_dev;
            m_haveRootDevice = true;
        }
        return entry;
    }
    if (entry->fts_info == FTS_D) {
        const bool otherDevice = m_haveRootDevice && entry->fts_statp->st_dev != m_rootDevice;
        if (otherDevice || isMountRoot(entry->fts_accpath)) {
            entry->fts_number = mountPointMark;
            fts_set(m_fts, entry, FTS_SKIP);
        }
    }
    return entry;
}

void FTSWalker::skip(FTSENT *entry)
{
    fts_set(m_fts, entry, FTS_SKIP);
}

bool FTSWalker::isMountPoint(const FTSENT *entry)
{
    return entry != nullptr && entry->fts_level > FTS_ROOTLEVEL && entry->fts_number == mountPointMark;
}

FTSENT *FTSWalker::childEntries()
{
    FTSENT *entries = fts_children(m_fts, 0);
    // fts sets errno to 0 first, so an empty folder leaves it 0. An unreadable folder sets it too, but then the walk
    // goes on and returns that folder again as FTS_DNR, which clears this.
    m_listingError = entries == nullptr ? errno : 0;
    return entries;
}

std::vector<FTSWalker::Child> FTSWalker::children()
{
    std::vector<Child> result;
    if (m_last == nullptr || isMountPoint(m_last) || m_last->fts_info != FTS_D)
        return result;
    for (FTSENT *entry = childEntries(); entry != nullptr; entry = entry->fts_link) {
        Child child;
        child.name.assign(entry->fts_name, entry->fts_namelen);
        if (entry->fts_statp != nullptr && entry->fts_info != FTS_NS && entry->fts_info != FTS_NSOK) {
            child.stat = FileStat::from(*entry->fts_statp);
            child.kind = child.stat->kind;
        }
        result.push_back(std::move(child));
    }
    return result;
}

} // namespace quarnel
