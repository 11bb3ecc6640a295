#include "core/scan/Sizer.h"

#include "core/base/DirectoryReader.h"
#include "core/base/Environment.h"
#include "core/base/FileStat.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/scan/ExtraThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace quarnel::Sizer
{

namespace
{

constexpr std::uint64_t cancellationInterval = 2048;
// Entries are added to the shared count in batches, so threads do not contend on it for every entry.
constexpr std::uint64_t countBatch = 256;
// A thread reading folders on its own adds what it found to the measurement after this many folders (or files with
// several links), so the lock is rare and what waits unmerged stays small.
constexpr std::size_t mergeInterval = 256;
// A thread shares out the folders it found only once it has read this many on its own: most artifacts are small and
// measured whole faster by one thread than handed around, and a large one is shared out soon enough.
constexpr std::size_t shareAfter = 16;

// One file with several hard links, met during one measurement.
struct LinkTally {
    std::uint64_t seen = 0;
    std::uint64_t linkCount = 0;
    std::int64_t privateBytes = 0;
    std::int64_t sharedPart = 0;
};

// A folder below the start, named in its parent. The chain of names is the only copy of the folder's path: it is
// spelled out only for a folder that could not be read, so depth costs no long strings.
struct Node {
    std::shared_ptr<const Node> parent; // null: a child of the start
    std::string name;
};

// An open folder that subfolders waiting to be read are opened from; closed once the last of them is opened.
class Descriptor
{
public:
    Descriptor(int fd, const Node *folder, std::atomic<int> &kept)
        : fd(fd)
        , folder(folder)
        , m_kept(kept)
    {
        m_kept.fetch_add(1, std::memory_order_relaxed);
    }

    ~Descriptor()
    {
        ::close(fd);
        m_kept.fetch_sub(1, std::memory_order_relaxed);
    }

    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    const int fd;
    const Node *const folder; // the folder it is open on

private:
    std::atomic<int> &m_kept;
};

// A folder still to read: opened from `base` (null: the start) through the names from there down to `node` (null:
// the start itself), usually one.
struct PendingFolder {
    std::shared_ptr<const Node> node;
    std::shared_ptr<Descriptor> base;
    int distance = 0; // the names between `base` and `node`
};

// What some folders add to the measurement.
struct Partial {
    Measurement sums;
    std::vector<std::pair<FileID, LinkTally>> links;
    std::vector<PendingFolder> subfolders; // those of the last folder read
    // The folders that could not be read whole (null: the start), each with its first error.
    std::vector<std::pair<std::shared_ptr<const Node>, int>> failures;
    std::size_t folders = 0;
};

// Notes the first error of the folder being read; `before` is the count of failures before it.
void fail(Partial &partial, std::size_t before, const std::shared_ptr<const Node> &node, int errorCode)
{
    if (partial.failures.size() == before)
        partial.failures.emplace_back(node, errorCode);
}

// One measurement in progress: the folders still to read, and the sums so far. Guarded by the coordinator's mutex,
// except the entry count and the count of kept descriptors.
struct Job {
    std::string path;
    int rootFd = -1;
    dev_t rootDevice = 0;
    std::stop_token stop;
    std::vector<PendingFolder> pending;
    std::size_t active = 0; // threads reading its folders right now
    std::atomic<bool> cancelled{false}; // read without the lock by threads reading its folders
    // Its owner waits here, alone, for it to end or to have folders again, so an ending wakes no other thread.
    std::condition_variable settled;
    std::atomic<bool> ownerWaits{false}; // read without the lock as a hint
    std::exception_ptr failure;
    Measurement sums; // its unreadable folders unsorted
    std::unordered_map<FileID, LinkTally> links;
    std::atomic<std::uint64_t> entries{0};
    std::atomic<int> keptDescriptors{0};
    int descriptorLimit = 0; // how many it keeps open for subfolders before it opens them through longer paths
    // Set at the first open that found no descriptor free: from then on it keeps none open for later.
    std::atomic<bool> shortOfDescriptors{false};
    // Set once a folder was given up for want of descriptors: the measurement is incomplete anyway, so later
    // shortages are not waited out again.
    std::atomic<bool> gaveUpForDescriptors{false};
    DiskWaits *waits = nullptr; // where its reads are sampled, or null

    bool finished() const { return active == 0 && (pending.empty() || cancelled); }

    // Counts `n` more entries; true when the measurement must stop.
    bool countEntries(std::uint64_t n)
    {
        const std::uint64_t before = entries.fetch_add(n, std::memory_order_relaxed);
        return before / cancellationInterval != (before + n) / cancellationInterval && stop.stop_requested();
    }
};

// A folder kept open beyond the limit once its subfolders would be this many names from the nearest open one, so a
// deep tree opens each folder through a bounded number of names.
constexpr int longestDistance = 64;

// The descriptors one measurement keeps open for its subfolders: a small share of the process's limit, as several
// measurements, discovery and the Git reads run at once.
int descriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 64;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur / 64, 64));
}

std::string relativePath(const Node *node)
{
    std::vector<const Node *> chain;
    std::size_t length = 0;
    for (; node != nullptr; node = node->parent.get()) {
        chain.push_back(node);
        length += node->name.size() + 1;
    }
    std::string path;
    path.reserve(length);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += (*it)->name;
    }
    return path;
}

// A descriptor shortage is usually brief (other threads close theirs as their folders end): wait a little for one,
// holding none meanwhile.
constexpr int shortageRetries = 100;
constexpr auto shortagePause = std::chrono::milliseconds(5);

bool isShortage(int error)
{
    return error == EMFILE || error == ENFILE;
}

// Opens `folder` one name at a time from its base, each step refusing links and mount crossings; -1 with errno.
int openThroughNames(const Job &job, const PendingFolder &folder)
{
    std::vector<const Node *> chain;
    const Node *stop = folder.base != nullptr ? folder.base->folder : nullptr;
    for (const Node *node = folder.node.get(); node != stop; node = node->parent.get())
        chain.push_back(node);
    int fd = folder.base != nullptr ? folder.base->fd : job.rootFd;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int next = DirectoryReader::openBelow(fd, (*it)->name.c_str());
        const int error = errno;
        if (it != chain.rbegin())
            ::close(fd);
        if (next < 0) {
            errno = error;
            return -1;
        }
        fd = next;
    }
    return fd;
}

int openPending(Job &job, const PendingFolder &folder)
{
    for (int attempt = 0;; ++attempt) {
        const int fd = openThroughNames(job, folder);
        if (fd >= 0 || !isShortage(errno))
            return fd;
        const int error = errno;
        job.shortOfDescriptors.store(true, std::memory_order_relaxed);
        if (attempt == shortageRetries || job.stop.stop_requested()
            || job.gaveUpForDescriptors.load(std::memory_order_relaxed)) {
            job.gaveUpForDescriptors.store(true, std::memory_order_relaxed);
            errno = error;
            return -1;
        }
        std::this_thread::sleep_for(shortagePause);
    }
}

// This platform has no clone query (`privateSize` never answers), so a file's private bytes are its allocation.
void addFile(Partial &partial, const FileStat &stat)
{
    const std::int64_t allocated = stat.allocatedBytes;
    const std::int64_t privateBytes = std::max<std::int64_t>(allocated, 0);
    if (stat.linkCount <= 1) {
        partial.sums.reclaimableBytes += privateBytes;
        partial.sums.sharedBytes += allocated - privateBytes;
        return;
    }
    partial.links.emplace_back(stat.fileID, LinkTally{1, stat.linkCount, privateBytes, allocated - privateBytes});
}

// The errors of a folder that is no longer the one listed: gone, replaced by a file or a link, or mounted on since.
// It measures as what is there now, so nothing was missed.
bool isReplaced(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EXDEV;
}

// Reads one folder: every entry counts except mount points, which are neither counted nor entered. A folder that
// cannot be opened adds nothing more (it was counted where it was listed); one whose listing fails part-way adds
// what was listed. Either is noted in `partial.failures`. False when cancelled.
bool readFolderUnsampled(Job &job, const PendingFolder &folder, Partial &partial)
{
    ++partial.folders;
    const std::size_t failuresBefore = partial.failures.size();
    const int fd = folder.node == nullptr ? job.rootFd : openPending(job, folder);
    if (fd < 0) {
        if (!isReplaced(errno))
            fail(partial, failuresBefore, folder.node, errno);
        return true;
    }
    bool go = true;
    std::uint64_t uncounted = 0;
    std::vector<std::string> subfolders;
    // Each entry's status is taken as the listing is read: only the subfolders' names are kept.
    const int error = DirectoryReader::forEachEntry(fd, [&](const char *name, unsigned char) {
        if (++uncounted == countBatch) {
            uncounted = 0;
            if (job.countEntries(countBatch)) {
                go = false;
                return false;
            }
        }
        const auto status = DirectoryReader::status(fd, name);
        if (!status) {
            if (errno != ENOENT) // ENOENT: the entry vanished since the listing
                fail(partial, failuresBefore, folder.node, errno);
            return true;
        }
        const FileStat &stat = status->stat;
        if (stat.kind == FileKind::directory) {
            if (isMountPoint(*status, job.rootDevice))
                return true;
            subfolders.emplace_back(name);
        }
        ++partial.sums.itemCount;
        if (stat.kind == FileKind::regularFile)
            addFile(partial, stat);
        else
            partial.sums.reclaimableBytes += stat.allocatedBytes;
        return true;
    });
    if (error != 0 && error != ENOENT) { // ENOENT: the folder was removed while being read
        // A listing that failed part-way is the folder's error, before any entry's.
        if (partial.failures.size() > failuresBefore)
            partial.failures[failuresBefore].second = error;
        else
            fail(partial, failuresBefore, folder.node, error);
    }
    if (go && uncounted > 0 && job.countEntries(uncounted))
        go = false;
    if (!go || subfolders.empty()) {
        if (fd != job.rootFd)
            ::close(fd);
        return go;
    }
    // Subfolders open from this folder while few are kept open, else through their names from where it was opened.
    std::shared_ptr<Descriptor> base = folder.base;
    int distance = folder.distance + 1;
    if (folder.node == nullptr) {
        distance = 1;
    } else if (!job.shortOfDescriptors.load(std::memory_order_relaxed)
        && (job.keptDescriptors.load(std::memory_order_relaxed) < job.descriptorLimit || distance > longestDistance)) {
        base = std::make_shared<Descriptor>(fd, folder.node.get(), job.keptDescriptors);
        distance = 1;
    } else {
        ::close(fd);
    }
    partial.subfolders.reserve(subfolders.size());
    for (std::string &name : subfolders)
        partial.subfolders.push_back(
            PendingFolder{std::make_shared<const Node>(Node{folder.node, std::move(name)}), base, distance});
    return go;
}

bool readFolder(Job &job, const PendingFolder &folder, Partial &partial)
{
    const std::optional<long> sample = job.waits != nullptr ? job.waits->begin() : std::nullopt;
    const bool go = readFolderUnsampled(job, folder, partial);
    if (sample)
        job.waits->end(*sample);
    return go;
}

} // namespace

// The measurements that helpers may join, and the one lock that guards them all.
struct HelperPool::State {
    explicit State(DiskWaits *waits = nullptr, unsigned extraHelpers = 0)
        : waits(waits)
        , extras(waits, extraHelpers)
    {
    }

    // A helper waiting for a folder. Each has a signal of its own, and the one who hands out a folder takes the
    // waiter off the list as it wakes it, so the count of waiters never includes one already woken and a folder
    // handed out wakes exactly one thread.
    struct Waiter {
        std::condition_variable signal;
        bool woken = false;
    };

    std::mutex mutex;
    std::vector<Waiter *> idle;
    std::vector<Job *> jobs;
    std::atomic<unsigned> waiting{0}; // `idle.size()`, read without the lock as a hint
    std::atomic<std::size_t> measurements{0}; // `jobs.size()`, likewise
    // While more measurements than half the cores are under way, they keep the cores busy on their own: sharing
    // their folders out then only has threads wake each other for a few folders each. Set by a pool; a measurement
    // without one has no helpers to share with.
    std::size_t sharingMeasurements = 1;
    bool stopping = false;
    std::vector<std::thread> threads;
    DiskWaits *const waits; // sampled by each folder read
    ExtraThreads extras;

    bool readsWait() const { return extras.readsWait(); }

    // A job with a folder to read: `own` first, else any other. Null when there is none.
    Job *runnable(Job *own) const
    {
        if (own != nullptr && !own->cancelled && !own->pending.empty())
            return own;
        for (Job *job : jobs) {
            if (!job->cancelled && !job->pending.empty())
                return job;
        }
        return nullptr;
    }

    // Reads folders of `job`, called and returning with the lock held: the last one waiting, then, depth first and
    // without the lock, what is found below it, handing out all but the next folder whenever a thread waits for
    // work or the reads wait for the disk, so threads meet at the lock about as often as one runs out of work.
    // Only one folder when `single` (a thread helping with another measurement than its own, so that it is free
    // again as soon as its own ends) and, for an extra helper (`extra`), no more once the reads no longer wait.
    void runSome(Job &job, std::unique_lock<std::mutex> &lock, bool single, bool extra)
    {
        std::vector<PendingFolder> local;
        local.push_back(std::move(job.pending.back()));
        job.pending.pop_back();
        ++job.active;
        lock.unlock();
        Partial partial;
        bool go = true;
        std::exception_ptr failure;
        std::size_t read = 0;
        try {
            while (go && !local.empty() && !job.cancelled.load(std::memory_order_relaxed)) {
                PendingFolder folder = std::move(local.back());
                local.pop_back();
                go = readFolder(job, folder, partial);
                ++read;
                folder = {}; // its base may close now, not under the lock
                for (PendingFolder &subfolder : partial.subfolders)
                    local.push_back(std::move(subfolder));
                partial.subfolders.clear();
                if (!go || local.empty())
                    break;
                const bool handOut = single || (extra && !readsWait());
                const bool shares = readsWait()
                    || (read >= shareAfter
                        && ((waiting.load(std::memory_order_relaxed) > 0
                                && measurements.load(std::memory_order_relaxed) <= sharingMeasurements)
                            || job.ownerWaits.load(std::memory_order_relaxed)));
                if (handOut || (local.size() > 1 && shares) || partial.folders >= mergeInterval
                    || partial.links.size() >= mergeInterval) {
                    lock.lock();
                    merge(job, partial);
                    partial = Partial{};
                    share(job, local, handOut ? 0 : 1);
                    lock.unlock();
                    if (handOut)
                        break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        local.clear();
        lock.lock();
        --job.active;
        if (failure && !job.failure)
            job.failure = failure;
        if (!go || failure) {
            job.cancelled = true;
            job.pending.clear();
        } else {
            merge(job, partial);
        }
        if (job.finished())
            job.settled.notify_one();
    }

    // With the lock held: all of `local` but its last `keep` folders go to the job's waiting ones (in their order,
    // so the walk stays depth first), and the threads that wait for work are woken for them, extra ones started if
    // the reads wait and no thread is free.
    void share(Job &job, std::vector<PendingFolder> &local, std::size_t keep)
    {
        if (job.cancelled || local.size() <= keep)
            return;
        const std::size_t added = local.size() - keep;
        for (std::size_t i = 0; i < added; ++i)
            job.pending.push_back(std::move(local[i]));
        local.erase(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(added));
        if (job.ownerWaits.load(std::memory_order_relaxed))
            job.settled.notify_one();
        const std::size_t free = idle.size();
        for (std::size_t i = 0; i < std::min(added, free); ++i) {
            Waiter *waiter = idle.back();
            idle.pop_back();
            waiter->woken = true;
            waiter->signal.notify_one();
        }
        waiting.store(static_cast<unsigned>(idle.size()), std::memory_order_relaxed);
        if (added > free && readsWait())
            addExtras(added - free);
    }

    // With the lock held: up to `folders` extra helpers go on (parked ones first), as far as the limit allows.
    void addExtras(std::size_t folders)
    {
        for (; folders > 0 && !stopping; --folders) {
            if (!extras.add(threads, [this] {
                    extraLoop();
                }))
                return;
        }
    }

    // An extra helper: reads folders while the reads wait for the disk, else parks until it is told to go on.
    void extraLoop()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            Job *job = readsWait() ? runnable(nullptr) : nullptr;
            if (job != nullptr) {
                runSome(*job, lock, false, true);
                continue;
            }
            extras.park(lock, [&] {
                return stopping;
            });
        }
        extras.ended();
    }

    static void merge(Job &job, Partial &partial)
    {
        for (const auto &[node, error] : partial.failures) {
            const std::string path = node == nullptr ? job.path : PathUtil::join(job.path, relativePath(node.get()));
            job.sums.unreadableFolders.push_back(
                UnreadableFolder{isValidUTF8(path) ? path : replacingInvalidUTF8(path), error});
        }
        job.sums.reclaimableBytes += partial.sums.reclaimableBytes;
        job.sums.sharedBytes += partial.sums.sharedBytes;
        job.sums.itemCount += partial.sums.itemCount;
        for (const auto &[id, seen] : partial.links) {
            LinkTally &tally = job.links[id];
            tally.seen += seen.seen;
            tally.linkCount = seen.linkCount;
            tally.privateBytes = seen.privateBytes;
            tally.sharedPart = seen.sharedPart;
            if (tally.seen >= tally.linkCount) { // every link is inside: settle it now and forget it
                job.sums.reclaimableBytes += tally.privateBytes;
                job.sums.sharedBytes += tally.sharedPart;
                job.links.erase(id);
            }
        }
    }

    // Works on `own` (and, while waiting for it, on other jobs) until it is finished.
    void work(Job &own, std::unique_lock<std::mutex> &lock)
    {
        while (!own.finished()) {
            if (Job *job = runnable(&own)) {
                runSome(*job, lock, job != &own, false);
                continue;
            }
            own.ownerWaits = true;
            own.settled.wait(lock);
            own.ownerWaits = false;
        }
    }

    void helperLoop()
    {
        std::unique_lock lock(mutex);
        Waiter me;
        while (!stopping) {
            if (Job *job = runnable(nullptr)) {
                runSome(*job, lock, false, false);
                continue;
            }
            me.woken = false;
            idle.push_back(&me);
            waiting.store(static_cast<unsigned>(idle.size()), std::memory_order_relaxed);
            me.signal.wait(lock, [&] {
                return me.woken || stopping;
            });
        }
        std::erase(idle, &me);
    }
};

HelperPool::HelperPool(unsigned threads, DiskWaits *waits, unsigned extraHelpers)
    : m_state(std::make_unique<State>(waits, extraHelpers))
{
    m_state->sharingMeasurements = std::max<std::size_t>(Environment::availableCores() / 2, 1);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_state->threads.emplace_back([state = m_state.get()] {
                state->helperLoop();
            });
    } catch (const std::system_error &) {
        // Fewer helpers than asked: the measurements only run slower.
    }
}

HelperPool::~HelperPool()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        for (State::Waiter *waiter : m_state->idle)
            waiter->signal.notify_one();
    }
    m_state->extras.wakeAll();
    // No thread starts once the pool is stopping, so the list no longer changes.
    for (std::thread &thread : m_state->threads)
        thread.join();
}

std::optional<std::int64_t> privateSize(std::string_view path)
{
    (void)path;
    return std::nullopt;
}

std::optional<Measurement> size(const std::string &path, std::stop_token stop, HelperPool *helpers)
{
    const auto status = FileStat::lstat(path);
    if (!status)
        return Measurement{};
    if (status->kind != FileKind::directory)
        return Measurement{status->allocatedBytes, 0, 1, {}};

    Job job;
    job.path = path;
    for (int attempt = 0;; ++attempt) {
        job.rootFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (job.rootFd >= 0 || !isShortage(errno) || attempt == shortageRetries || stop.stop_requested())
            break;
        std::this_thread::sleep_for(shortagePause);
    }
    if (job.rootFd < 0) {
        // Gone since: nothing. Unreadable: the folder itself, none of its contents.
        const int error = errno;
        if (isReplaced(error))
            return Measurement{};
        const std::string shown = isValidUTF8(path) ? path : replacingInvalidUTF8(path);
        return Measurement{status->allocatedBytes, 0, 1, {UnreadableFolder{shown, error}}};
    }

    struct stat opened {
    };

    if (::fstat(job.rootFd, &opened) != 0 || fileIDOf(opened) != status->fileID) {
        ::close(job.rootFd); // replaced between the two looks: measure nothing rather than something else
        return Measurement{};
    }
    job.rootDevice = opened.st_dev;
    job.stop = std::move(stop);
    job.sums = Measurement{status->allocatedBytes, 0, 1, {}};
    job.entries = 1;
    job.descriptorLimit = descriptorLimit();
    job.pending.emplace_back();
    if (helpers != nullptr)
        job.waits = helpers->m_state->waits;

    HelperPool::State local;
    HelperPool::State &state = helpers != nullptr ? *helpers->m_state : local;
    std::exception_ptr failure;
    {
        std::unique_lock lock(state.mutex);
        // No helper is woken for the start: this thread reads it, and hands out what it finds there to any that wait.
        state.jobs.push_back(&job);
        state.measurements.store(state.jobs.size(), std::memory_order_relaxed);
        state.work(job, lock);
        std::erase(state.jobs, &job);
        state.measurements.store(state.jobs.size(), std::memory_order_relaxed);
        failure = job.failure;
    }
    ::close(job.rootFd);
    if (failure)
        std::rethrow_exception(failure);
    if (job.cancelled)
        return std::nullopt;

    Measurement result = std::move(job.sums);
    for (const auto &[id, tally] : job.links)
        result.sharedBytes += tally.privateBytes + tally.sharedPart; // a link lies outside: nothing is freed
    // Helpers read folders in any order; sorted, the same tree always gives the same list.
    std::ranges::sort(result.unreadableFolders, [](const UnreadableFolder &a, const UnreadableFolder &b) {
        return std::tie(a.path, a.errorCode) < std::tie(b.path, b.errorCode);
    });
    return result;
}

} // namespace quarnel::Sizer
