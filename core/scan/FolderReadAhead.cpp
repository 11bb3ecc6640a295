#include "core/scan/FolderReadAhead.h"

#include "core/base/FileIO.h"
#include "core/base/PathUtil.h"
#include "core/scan/DiskWaits.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace quarnel
{

struct FolderReadAhead::Pending {
    enum class State {
        queued, // waiting for a helper (or for the walk, which may take it over)
        reading, // a helper lists it
        read, // listed, waiting for the walk
        taken, // the walk has it, or reads it itself
        dropped, // given up
    };

    std::string path;
    std::vector<std::uint32_t> order;
    State state = State::queued;
    Listing listing; // while `read`
    // Set, under the lock, once it is `read` and its helper is done with it: from then on only the walk touches it,
    // which takes it without the lock.
    std::atomic<bool> ready{false};
};

namespace
{

// Into `listing`, the entries of the open folder at `path` with their statuses, or the error that kept it from being
// read through.
void listEntries(int folder, const std::string &path, FolderReadAhead::Listing &listing)
{
    int error = 0;
    std::vector<DirectoryReader::Entry> entries = DirectoryReader::list(folder, error);
    if (error != 0) {
        listing.error = error;
        return;
    }
    listing.entries.reserve(entries.size());
    for (DirectoryReader::Entry &entry : entries) {
        ListedEntry listed;
        listed.name = std::move(entry.name);
        // An entry whose whole path is longer than the system takes cannot be used by anything after the walk: it
        // counts as unreadable, as its status by path would be.
        if (path.size() + 1 + listed.name.size() >= PATH_MAX)
            listed.error = ENAMETOOLONG;
        else if (!(listed.status = DirectoryReader::status(folder, listed.name.c_str())))
            listed.error = errno;
        listing.entries.push_back(std::move(listed));
    }
}

} // namespace

const std::shared_ptr<FolderReadAhead::Pending> &FolderReadAhead::Listing::aheadAt(std::size_t index) const
{
    static const std::shared_ptr<Pending> none;
    return index < ahead.size() ? ahead[index] : none;
}

bool FolderReadAhead::Later::operator()(const std::shared_ptr<Pending> &a, const std::shared_ptr<Pending> &b) const
{
    return a->order > b->order; // the top of the queue is the folder the walk meets first
}

FolderReadAhead::FolderReadAhead(int root,
    int rootOpenError,
    std::string rootPath,
    Chooser chooser,
    Preparer preparer,
    std::size_t helpers,
    DiskWaits *waits,
    unsigned extraHelpers)
    : m_root(root)
    , m_rootOpenError(rootOpenError)
    , m_rootPath(std::move(rootPath))
    , m_chooser(std::move(chooser))
    , m_preparer(std::move(preparer))
    , m_waits(waits)
    , m_extras(waits, helpers != 0 ? extraHelpers : 0, ExtraThreads::Priority::kept)
{
    try {
        for (std::size_t i = 0; i < helpers; ++i)
            m_helpers.emplace_back([this] {
                help();
            });
    } catch (const std::system_error &) {
        // Fewer helpers: the walk reads what they leave.
    }
    m_readsAhead = !m_helpers.empty();
}

FolderReadAhead::~FolderReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_work.notify_all();
    m_extras.wakeAll();
    // No extra helper starts once closing, so the list no longer changes.
    for (std::thread &helper : m_helpers)
        helper.join();
}

void FolderReadAhead::take(const std::shared_ptr<Pending> &pending,
    const std::string &path,
    std::span<const std::uint32_t> order,
    Listing &listing)
{
    if (pending) {
        bool ready = pending->ready.load(std::memory_order_acquire);
        if (!ready) {
            std::unique_lock lock(m_mutex);
            while (pending->state == Pending::State::reading) {
                // Rather than wait idle, read what comes next, as a helper would; not while the reads wait for the
                // disk, when the walk would wait for a folder it has not reached while its own is ready.
                if (mayRead() && !m_extras.readsWait())
                    readNext(lock, true);
                else
                    m_read.wait(lock);
            }
            ready = pending->state == Pending::State::read; // made ready along with it, under the lock
            if (!ready) // not read yet (or a helper failed on it): the walk reads it now rather than wait
                pending->state = Pending::State::taken;
        }
        if (ready) {
            // The helpers never touch it again: the walk takes it without the lock.
            listing = std::move(pending->listing);
            pending->listing = {};
            pending->state = Pending::State::taken;
            const std::size_t entries = listing.entries.size();
            if (m_held.fetch_sub(entries) - entries <= resumeEntryLimit && m_paused.load()) {
                std::unique_lock lock(m_mutex);
                const bool roomAgain = resumes();
                lock.unlock();
                if (roomAgain)
                    m_work.notify_all();
            }
            return;
        }
    }
    read(path, order, listing);
    if (!listing.ahead.empty()) {
        const std::lock_guard lock(m_mutex);
        wake(enqueue(listing));
    }
}

void FolderReadAhead::release(Listing &listing)
{
    if (listing.ahead.empty())
        return;
    bool roomAgain = false;
    {
        const std::lock_guard lock(m_mutex);
        for (const std::shared_ptr<Pending> &pending : listing.ahead) {
            if (pending)
                drop(*pending);
        }
        roomAgain = resumes();
    }
    listing.ahead.clear();
    if (roomAgain)
        m_work.notify_all();
}

void FolderReadAhead::read(const std::string &path, std::span<const std::uint32_t> order, Listing &listing) const
{
    listing.error = 0;
    listing.entries.clear();
    listing.ahead.clear();
    listing.verdicts.clear();

    std::string_view relative;
    if (path.size() > m_rootPath.size())
        relative = std::string_view(path).substr(m_rootPath == "/" ? 1 : m_rootPath.size() + 1);
    FileDescriptor opened;
    int folder = m_root;
    if (relative.empty()) {
        if (m_root < 0) {
            listing.error = m_rootOpenError;
            return;
        }
    } else {
        opened = FileDescriptor(DirectoryReader::openBelow(m_root, std::string(relative).c_str()));
        if (!opened.isOpen()) {
            listing.error = errno;
            return;
        }
        folder = opened.get();
    }
    const std::optional<long> sample = m_waits != nullptr ? m_waits->begin() : std::nullopt;
    listEntries(folder, path, listing);
    if (sample)
        m_waits->end(*sample);
    if (listing.error != 0)
        return;

    if (!m_readsAhead)
        return;
    std::vector<std::size_t> chosen;
    m_chooser(path, order.size(), listing.entries, chosen);
    if (chosen.empty())
        return;
    listing.ahead.resize(listing.entries.size());
    for (std::size_t index : chosen) {
        auto pending = std::make_shared<Pending>();
        pending->path = PathUtil::join(path, listing.entries[index].name);
        pending->order.reserve(order.size() + 1);
        pending->order.assign(order.begin(), order.end());
        pending->order.push_back(static_cast<std::uint32_t>(index));
        listing.ahead[index] = std::move(pending);
    }
}

std::size_t FolderReadAhead::enqueue(const Listing &listing)
{
    std::size_t queued = 0;
    for (const std::shared_ptr<Pending> &pending : listing.ahead) {
        if (pending) {
            m_queue.push(pending);
            ++queued;
        }
    }
    return queued;
}

void FolderReadAhead::wake(std::size_t queued)
{
    // One helper per new folder: waking them all for one folder only has them contend for the lock.
    if (queued >= m_resting) {
        if (m_resting > 0)
            m_work.notify_all();
        if (m_extras.readsWait()) {
            for (std::size_t i = m_resting; i < queued && !m_closing; ++i) {
                if (!m_extras.add(m_helpers, [this] {
                        helpExtra();
                    }))
                    break;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < queued; ++i)
        m_work.notify_one();
}

bool FolderReadAhead::resumes()
{
    if (!m_paused || m_held > resumeEntryLimit)
        return false;
    m_paused = false;
    return true;
}

void FolderReadAhead::drop(Pending &pending)
{
    switch (pending.state) {
    case Pending::State::queued:
    case Pending::State::reading: // the helper discards what it read
        pending.state = Pending::State::dropped;
        break;
    case Pending::State::read:
        m_held -= pending.listing.entries.size();
        for (const std::shared_ptr<Pending> &below : pending.listing.ahead) {
            if (below)
                drop(*below);
        }
        pending.listing = {};
        pending.state = Pending::State::dropped;
        break;
    case Pending::State::taken:
    case Pending::State::dropped:
        break;
    }
}

bool FolderReadAhead::mayRead() const
{
    return !m_queue.empty() && m_held < heldEntryLimit && !m_paused;
}

void FolderReadAhead::help()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_resting;
        m_work.wait(lock, [&] {
            return m_closing || mayRead();
        });
        --m_resting;
        if (m_closing)
            return;
        readNext(lock);
    }
}

void FolderReadAhead::helpExtra()
{
    std::unique_lock lock(m_mutex);
    while (!m_closing) {
        if (mayRead() && m_extras.readsWait()) {
            readNext(lock);
            continue;
        }
        m_extras.park(lock, [&] {
            return m_closing;
        });
    }
    m_extras.ended();
}

void FolderReadAhead::readNext(std::unique_lock<std::mutex> &lock, bool byWalk)
{
    const std::shared_ptr<Pending> pending = m_queue.top();
    m_queue.pop();
    if (pending->state != Pending::State::queued)
        return; // taken over by the walk, or dropped
    pending->state = Pending::State::reading;
    lock.unlock();
    Listing listing;
    std::function<void()> later;
    bool failed = false;
    try {
        read(pending->path, pending->order, listing);
        if (m_preparer)
            m_preparer(pending->path, listing, later);
    } catch (...) {
        failed = true; // memory exhausted: the walk reads it itself and meets the failure there
    }
    lock.lock();
    if (pending->state == Pending::State::dropped)
        return; // its subfolders were never queued
    if (failed) {
        pending->state = Pending::State::queued; // out of the queue: only the walk takes it now
    } else {
        pending->listing = std::move(listing);
        pending->state = Pending::State::read;
        m_held += pending->listing.entries.size();
        if (m_held >= heldEntryLimit)
            m_paused = true;
        std::size_t queued = 0;
        try {
            queued = enqueue(pending->listing);
        } catch (...) {
            // Its subfolders stay unqueued: the walk reads them itself.
        }
        pending->ready.store(true, std::memory_order_release);
        wake(queued);
    }
    m_read.notify_all();
    if (later && !failed && !byWalk) {
        lock.unlock();
        try {
            later();
        } catch (...) {
            // Only an earlier start of what the walk does anyway.
        }
        lock.lock();
    }
}

} // namespace quarnel
