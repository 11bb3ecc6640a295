#pragma once

#include "core/scan/DiskWaits.h"
#include "core/scan/ScanEvent.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

/// Measures artifacts: how much moving one to the Trash would free, and how much of it is shared with data outside.
/// Sizes are allocated sizes (blocks × 512), never file lengths.
namespace quarnel::Sizer
{

/// The measurement of one path; the scanner turns it into the artifact's size.
struct Measurement {
    /// Allocated bytes that moving the path to the Trash and emptying the Trash would free.
    std::int64_t reclaimableBytes = 0;
    /// Allocated bytes inside the path that would stay allocated: files with hard links outside it (and, where the
    /// file system can tell, blocks shared with clones).
    std::int64_t sharedBytes = 0;
    /// File-system objects counted: the path itself, folders, files, links and anything else.
    std::int64_t itemCount = 0;
    /// Folders at or below the path that could not be read whole, with the errno, sorted by path: a folder that
    /// could not be opened, whose listing failed part-way, or where an entry's status could not be taken. The sums
    /// hold what was read of them. A folder that vanished or was replaced since it was listed is not among them.
    std::vector<UnreadableFolder> unreadableFolders;

    bool operator==(const Measurement &) const = default;
};

/// Threads that help measurements: a folder's subfolders are shared out among them and the measuring thread, so one
/// large artifact does not keep a single core busy while the others idle. One pool serves any number of
/// measurements running at the same time; the results are the same as with no pool at all. Idle helpers sleep.
/// Destroying the pool stops and joins its threads; no measurement may still be using it then.
class HelperPool
{
public:
    /// `threads` helpers (0 is allowed: the measuring threads then work alone). With `waits`, the pool samples its
    /// reads there, and while they wait for the disk up to `extraHelpers` more join, at a lower priority, as folders
    /// are found that no helper is free to take; each stops once the reads no longer wait, and starts again when
    /// they do.
    explicit HelperPool(unsigned threads, DiskWaits *waits = nullptr, unsigned extraHelpers = 0);
    ~HelperPool();
    HelperPool(const HelperPool &) = delete;
    HelperPool &operator=(const HelperPool &) = delete;

    struct State;

private:
    friend std::optional<Measurement> size(const std::string &, std::stop_token, HelperPool *);

    std::unique_ptr<State> m_state;
};

/// Measures `path` in one physical walk that stays on its device: a file, link or other non-folder measures as its
/// own allocation and one item; a folder as everything below it. A file whose hard links all lie inside counts once,
/// its allocation reclaimable; one with a link outside counts wholly as shared. Mount points below the path (bind
/// mounts included) are neither counted nor entered; an unreadable folder counts itself and what could be read of
/// it, and is listed in `unreadableFolders`. A path that is gone measures as zeros.
///
/// The walk reads each folder once through its descriptor (getdents64) and takes each entry's status relative to it
/// (statx, which also tells a mount root); each subfolder is opened from its parent's descriptor (or, while the
/// measurement already keeps a share of the process's descriptor limit open, one name at a time from the nearest
/// open folder above it), every symbolic link and every mount crossing refused, so nothing outside the start is ever
/// read and depth is not limited by PATH_MAX. A folder that cannot be opened for want of descriptors is tried again
/// for a moment, then listed among `unreadableFolders` with EMFILE or ENFILE: its contents are then missing from the
/// sums, never silently. With `helpers`, other threads share the subfolders; the calling thread works too, and may
/// help other measurements of the same pool while it waits.
///
/// A read of `helpers` is sampled in its `DiskWaits`.
///
/// Absent only when `stop` was requested: it is polled every 2048 entries (counted over all threads of this
/// measurement), so a cancelled scan leaves large folders quickly without a check per file (a small folder may
/// still measure to the end). Several calls may run at once on different threads; each keeps its state to itself.
/// Memory: the folders waiting to be read (a name each), the open folders they wait on, and one record per
/// multiply-linked file whose links are not all met yet.
std::optional<Measurement> size(const std::string &path, std::stop_token stop = {}, HelperPool *helpers = nullptr);

/// The bytes that belong to the file alone when it shares blocks with clones. This platform has no such query: always
/// absent, so only hard links make bytes shared.
std::optional<std::int64_t> privateSize(std::string_view path);

} // namespace quarnel::Sizer
