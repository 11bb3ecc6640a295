#include "core/scan/Sizer.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileStat.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/scan/ExtraThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <mutex>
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

// One file with several hard links, met during one measurement.
struct LinkTally {
    std::uint64_t seen = 0;
    std::uint64_t linkCount = 0;
    std::int64_t privateBytes = 0;
    std::int64_t sharedPart = 0;
};

// What one folder adds to the measurement.
struct Partial {
    Measurement sums;
    std::vector<std::pair<FileID, LinkTally>> links;
    std::vector<std::string> subfolders; // relative to the start
    int error = 0; // what kept the folder from being read whole
    std::string failed; // then the folder, relative to the start

    void fail(const std::string &relative, int errorCode)
    {
        if (error == 0) {
            error = errorCode;
            failed = relative;
        }
    }
};

// One measurement in progress: the folders still to read, and the sums so far. Guarded by the coordinator's mutex,
// except the entry count.
struct Job {
    std::string path;
    int rootFd = -1;
    dev_t rootDevice = 0;
    std::stop_token stop;
    std::vector<std::string> pending; // relative to the start; "" is the start itself
    std::size_t active = 0; // folders being read right now
    bool cancelled = false;
    std::exception_ptr failure;
    Measurement sums; // its unreadable folders unsorted
    std::unordered_map<FileID, LinkTally> links;
    std::atomic<std::uint64_t> entries{0};
    DiskWaits *waits = nullptr; // where its reads are sampled, or null

    bool finished() const { return active == 0 && (pending.empty() || cancelled); }

    // Counts `n` more entries; true when the measurement must stop.
    bool countEntries(std::uint64_t n)
    {
        const std::uint64_t before = entries.fetch_add(n, std::memory_order_relaxed);
        return before / cancellationInterval != (before + n) / cancellationInterval && stop.stop_requested();
    }
};

std::string joined(const std::string &relative, const std::string &name)
{
    return relative.empty() ? name : relative + "/" + name;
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
// what was listed. Either is noted in `partial.error`. False when cancelled.
bool readFolderUnsampled(Job &job, const std::string &relative, Partial &partial)
{
    const int fd = relative.empty() ? job.rootFd : DirectoryReader::openBelow(job.rootFd, relative.c_str());
    if (fd < 0) {
        if (!isReplaced(errno))
            partial.fail(relative, errno);
        return true;
    }
    int error = 0;
    const std::vector<DirectoryReader::Entry> entries = DirectoryReader::list(fd, error);
    if (error != 0 && error != ENOENT) // ENOENT: the folder was removed while being read
        partial.fail(relative, error);
    bool go = true;
    std::uint64_t uncounted = 0;
    for (const DirectoryReader::Entry &entry : entries) {
        if (++uncounted == countBatch) {
            uncounted = 0;
            if (job.countEntries(countBatch)) {
                go = false;
                break;
            }
        }
        const auto status = DirectoryReader::status(fd, entry.name.c_str());
        if (!status) {
            if (errno != ENOENT) // ENOENT: the entry vanished since the listing
                partial.fail(relative, errno);
            continue;
        }
        const FileStat &stat = status->stat;
        if (stat.kind == FileKind::directory) {
            if (isMountPoint(*status, job.rootDevice))
                continue;
            partial.subfolders.push_back(joined(relative, entry.name));
        }
        ++partial.sums.itemCount;
        if (stat.kind == FileKind::regularFile)
            addFile(partial, stat);
        else
            partial.sums.reclaimableBytes += stat.allocatedBytes;
    }
    if (fd != job.rootFd)
        ::close(fd);
    if (go && uncounted > 0 && job.countEntries(uncounted))
        go = false;
    return go;
}

bool readFolder(Job &job, const std::string &relative, Partial &partial)
{
    const std::optional<long> sample = job.waits != nullptr ? job.waits->begin() : std::nullopt;
    const bool go = readFolderUnsampled(job, relative, partial);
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

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Job *> jobs;
    unsigned waiting = 0;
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

    // Reads one folder of `job`; called and returning with the lock held.
    void runOne(Job &job, std::unique_lock<std::mutex> &lock)
    {
        const std::string relative = std::move(job.pending.back());
        job.pending.pop_back();
        ++job.active;
        lock.unlock();
        Partial partial;
        bool go = true;
        std::exception_ptr failure;
        try {
            go = readFolder(job, relative, partial);
        } catch (...) {
            failure = std::current_exception();
        }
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
        const std::size_t added = go && !failure ? partial.subfolders.size() : 0;
        if (job.finished()) {
            changed.notify_all(); // its owner may be waiting for exactly this
            return;
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(added, waiting); ++i)
            changed.notify_one();
        if (added > waiting && readsWait())
            addExtras(added - waiting);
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
                runOne(*job, lock);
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
        if (partial.error != 0) {
            const std::string path = partial.failed.empty() ? job.path : PathUtil::join(job.path, partial.failed);
            job.sums.unreadableFolders.push_back(
                UnreadableFolder{isValidUTF8(path) ? path : replacingInvalidUTF8(path), partial.error});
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
        for (std::string &folder : partial.subfolders)
            job.pending.push_back(std::move(folder));
    }

    // Works on `own` (and, while waiting for it, on other jobs) until it is finished.
    void work(Job &own, std::unique_lock<std::mutex> &lock)
    {
        while (!own.finished()) {
            if (Job *job = runnable(&own)) {
                runOne(*job, lock);
                continue;
            }
            ++waiting;
            changed.wait(lock);
            --waiting;
        }
    }

    void helperLoop()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (Job *job = runnable(nullptr)) {
                runOne(*job, lock);
                continue;
            }
            ++waiting;
            changed.wait(lock);
            --waiting;
        }
    }
};

HelperPool::HelperPool(unsigned threads, DiskWaits *waits, unsigned extraHelpers)
    : m_state(std::make_unique<State>(waits, extraHelpers))
{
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
    }
    m_state->changed.notify_all();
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
    job.rootFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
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
    job.pending.emplace_back();
    if (helpers != nullptr)
        job.waits = helpers->m_state->waits;

    HelperPool::State local;
    HelperPool::State &state = helpers != nullptr ? *helpers->m_state : local;
    std::exception_ptr failure;
    {
        std::unique_lock lock(state.mutex);
        state.jobs.push_back(&job);
        if (helpers != nullptr)
            state.changed.notify_one();
        state.work(job, lock);
        std::erase(state.jobs, &job);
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
