#pragma once

#include "core/base/DirectoryReader.h"
#include "core/rules/CleanupRule.h"
#include "core/scan/ExtraThreads.h"

#include <queue>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quarnel
{

/// One entry of a listed folder with its status, taken relative to the folder when it was listed.
struct ListedEntry {
    std::string name;
    /// Absent when it could not be taken (`error` says why).
    std::optional<EntryStatus> status;
    int error = 0;

    FileKind kind() const { return status ? status->stat.kind : FileKind::other; }
};

/// Lists the folders of one walk below an open root: on the walking thread, and ahead of it on helper threads for
/// the subfolders the walk is certain to enter. Only the listing moves to the helpers; every decision stays with the
/// walk, which takes each listing in its own order, so what it finds does not depend on the number of threads.
///
/// The helpers read the pending folders that come first in the walk's order, and stop reading ahead while the
/// listings read but not yet taken hold `heldEntryLimit` entries: memory stays bounded whatever the tree. A few
/// keep a warm walk supplied; while the reads wait for the disk, extra ones join so that more reads are in flight.
class FolderReadAhead
{
public:
    /// A subfolder being read ahead; opaque to the walk.
    struct Pending;

    /// Whether one entry of a listing is an artifact of one rule, as `RuleMatcher::matches` answered it for the
    /// folder as the rule's marker folder.
    struct Verdict {
        std::size_t entry = 0;
        const CleanupRule *rule = nullptr;
        bool matches = false;
    };

    /// The listing of one folder.
    struct Listing {
        /// 0, or the errno that kept the folder from being opened or read through; then there are no entries (a
        /// listing that fails part-way is dropped whole: it could hide the marker that decides what the folder is).
        int error = 0;
        /// In the order the file system lists them, without "." and "..".
        std::vector<ListedEntry> entries;
        /// Empty, or by entry: the subfolder being read ahead, or null.
        std::vector<std::shared_ptr<Pending>> ahead;
        /// Answers a helper found in advance, for some of the entries.
        std::vector<Verdict> verdicts;

        /// The subfolder at `index` being read ahead, or null.
        const std::shared_ptr<Pending> &aheadAt(std::size_t index) const;
    };

    /// Adds to `chosen`, in ascending order, the indices of the subfolders among `entries` of the folder at `path`
    /// (level 0 is the root) that the walk will enter whatever it meets before. Called on the helper threads and on
    /// the walking thread; must only read what does not change during the walk.
    using Chooser = std::function<void(const std::string &path,
        std::size_t level,
        const std::vector<ListedEntry> &entries,
        std::vector<std::size_t> &chosen)>;

    /// Adds to the listing of the folder at `path`, on a helper thread once it is read, answers the walk will ask
    /// for, and may leave in `later` what the helper does once it has handed the listing over, which the walk never
    /// waits for. Must only read what does not change during the walk.
    using Preparer = std::function<void(const std::string &path, Listing &listing, std::function<void()> &later)>;

    static constexpr std::size_t heldEntryLimit = 16384;
    /// Once the limit is reached, the helpers rest until the walk has taken the held listings down to this: waking
    /// them for every listing taken had them read one folder each and wait again.
    static constexpr std::size_t resumeEntryLimit = heldEntryLimit * 3 / 4;

    /// `root` is the open root folder (or -1, with `rootOpenError` the errno of its opening) at `rootPath`; it must
    /// outlive this object. With `helpers` 0 everything is listed on the walking thread and nothing ahead. Fewer
    /// helpers run when threads cannot be started. With `waits`, every listing is sampled there, and up to
    /// `extraHelpers` more join while it says the reads wait, as folders are queued that no helper is free to take.
    FolderReadAhead(int root,
        int rootOpenError,
        std::string rootPath,
        Chooser chooser,
        Preparer preparer,
        std::size_t helpers,
        DiskWaits *waits = nullptr,
        unsigned extraHelpers = 0);

    /// Stops the helpers (each ends the folder it is listing) and waits for them.
    ~FolderReadAhead();

    FolderReadAhead(const FolderReadAhead &) = delete;
    FolderReadAhead &operator=(const FolderReadAhead &) = delete;

    /// On the walking thread: into `listing`, the listing of the folder at `path`, whose place in the walk is
    /// `order` (the index of each folder on the way among its parent's entries, from the root's children down). It
    /// is taken from `pending` (waiting while a helper lists it) when that is not null, else read at once. The
    /// folder's chosen subfolders are then read ahead. `listing` must hold no subfolder still pending (`release`).
    void take(const std::shared_ptr<Pending> &pending,
        const std::string &path,
        std::span<const std::uint32_t> order,
        Listing &listing);

    /// On the walking thread: gives up the subfolders of `listing` still read ahead that the walk did not take, and
    /// everything read ahead below them.
    void release(Listing &listing);

private:
    // Reads the folder at `path` into `listing`, and creates (not queues) its chosen subfolders' pendings.
    void read(const std::string &path, std::span<const std::uint32_t> order, Listing &listing) const;
    // With the lock held: queues the listing's pending subfolders and answers how many.
    std::size_t enqueue(const Listing &listing);
    // With the lock held: wakes resting helpers for `queued` new folders, and adds extra ones for those no resting
    // helper is free to take while the reads wait.
    void wake(std::size_t queued);
    void drop(Pending &pending);
    // With the lock held, after listings were taken or dropped: whether the resting helpers may go on now.
    bool resumes();
    void help();
    void helpExtra();
    bool mayRead() const;
    // With the lock held: reads the first pending folder in the queue, as a helper. The walk (`byWalk`) leaves
    // what the preparer left for later undone: it would hold the walk up for a folder it has not reached.
    void readNext(std::unique_lock<std::mutex> &lock, bool byWalk = false);

    struct Later {
        bool operator()(const std::shared_ptr<Pending> &a, const std::shared_ptr<Pending> &b) const;
    };

    const int m_root;
    const int m_rootOpenError;
    const std::string m_rootPath;
    const Chooser m_chooser;
    const Preparer m_preparer;
    bool m_readsAhead = false;

    std::mutex m_mutex;
    std::condition_variable m_work; // helpers: something to read, room in the window, or closing
    std::condition_variable m_read; // the walk: a folder was read
    std::priority_queue<std::shared_ptr<Pending>, std::vector<std::shared_ptr<Pending>>, Later> m_queue;
    // Changed under the lock, but for the walk taking a listing that is ready, which only reads `m_paused`.
    std::atomic<std::size_t> m_held{0}; // entries of the listings read ahead and not yet taken
    std::atomic<bool> m_paused{false}; // the helpers rest until the held entries are down to `resumeEntryLimit`
    bool m_closing = false;
    std::size_t m_resting = 0; // base helpers waiting for work
    DiskWaits *const m_waits;
    ExtraThreads m_extras;
    // The base ones started by the constructor's body, the extra ones as needed; all joined by the destructor's.
    std::vector<std::thread> m_helpers;
};

} // namespace quarnel
