// The floor of the scan's file-system work, to time the scan against: the same folders listed and the same entries'
// status taken, and nothing else. Any free thread takes any folder, opened from its parent's descriptor, listed
// into 1 MiB, each entry's status taken relative to it. Hard links count once; the total is printed as `du -sB1`
// prints it, so the two can be compared.
//
//   floor-walk [-t THREADS] [-x NAME]... ROOT
//
// -x skips folders of that name (the scan never enters `.git`, `.hg`, `.svn` or `.Trash`). Mount points below ROOT
// are neither counted nor entered. Not a test: the figures are scripts/bench's.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

constexpr std::size_t listingBuffer = 1 << 20;

struct OpenFolder {
    int fd;

    explicit OpenFolder(int fd)
        : fd(fd)
    {
    }

    ~OpenFolder() { ::close(fd); }

    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
};

struct Waiting {
    std::shared_ptr<OpenFolder> parent;
    std::string name;
};

struct Walk {
    std::vector<std::string> skipped;
    dev_t device = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Waiting> waiting;
    unsigned busy = 0;
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::uint64_t> failures{0};
    std::mutex linksMutex;
    std::set<std::pair<dev_t, ino_t>> links;

    bool skips(const char *name) const { return std::find(skipped.begin(), skipped.end(), name) != skipped.end(); }
};

// Lists one open folder: adds its entries' allocations and queues its subfolders.
void list(Walk &walk, const std::shared_ptr<OpenFolder> &folder, char *buffer, std::vector<Waiting> &found)
{
    std::uint64_t bytes = 0;
    std::vector<std::pair<std::pair<dev_t, ino_t>, std::uint64_t>> linked;
    for (;;) {
        const long got = ::getdents64(folder->fd, buffer, listingBuffer);
        if (got <= 0) {
            if (got < 0)
                walk.failures.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        for (long offset = 0; offset < got;) {
            const auto *record = reinterpret_cast<const dirent64 *>(buffer + offset);
            offset += record->d_reclen;
            const char *name = record->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;

            struct statx status {
            };

            if (::statx(folder->fd,
                    name,
                    AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_BLOCKS | STATX_MTIME,
                    &status)
                != 0) {
                walk.failures.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
            if (S_ISDIR(status.stx_mode)) {
                if (device != walk.device || walk.skips(name))
                    continue;
                found.push_back(Waiting{folder, name});
            } else if (status.stx_nlink > 1) {
                linked.push_back({{device, status.stx_ino}, status.stx_blocks * 512});
                continue;
            }
            bytes += status.stx_blocks * 512;
        }
    }
    if (!linked.empty()) {
        // Only multiply-linked files meet the shared set, so the lock is rare.
        std::lock_guard lock(walk.linksMutex);
        for (const auto &[id, allocated] : linked) {
            if (walk.links.insert(id).second)
                bytes += allocated;
        }
    }
    walk.bytes.fetch_add(bytes, std::memory_order_relaxed);
}

void work(Walk &walk)
{
    const std::unique_ptr<char[]> buffer(new char[listingBuffer]);
    std::vector<Waiting> found;
    std::unique_lock lock(walk.mutex);
    for (;;) {
        walk.changed.wait(lock, [&] {
            return !walk.waiting.empty() || walk.busy == 0;
        });
        if (walk.waiting.empty())
            return;
        Waiting next = std::move(walk.waiting.back());
        walk.waiting.pop_back();
        ++walk.busy;
        lock.unlock();
        const int fd = ::openat(next.parent->fd, next.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        next = {};
        if (fd >= 0)
            list(walk, std::make_shared<OpenFolder>(fd), buffer.get(), found);
        else
            walk.failures.fetch_add(1, std::memory_order_relaxed);
        lock.lock();
        --walk.busy;
        const std::size_t added = found.size();
        for (Waiting &waiting : found)
            walk.waiting.push_back(std::move(waiting));
        found.clear();
        if (added > 1 || walk.busy == 0)
            walk.changed.notify_all();
        else if (added == 1)
            walk.changed.notify_one();
    }
}

} // namespace

int main(int argc, char **argv)
{
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    Walk walk;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-t" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else if (argument == "-x" && i + 1 < argc)
            walk.skipped.emplace_back(argv[++i]);
        else
            root = argument;
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: floor-walk [-t THREADS] [-x NAME]... ROOT\n");
        return 2;
    }
    // Folders wait with their parents open: take every descriptor the system allows.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    struct stat rootStatus {
    };

    if (rootFd < 0 || ::fstat(rootFd, &rootStatus) != 0) {
        std::fprintf(stderr, "floor-walk: cannot open %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    walk.device = rootStatus.st_dev;
    walk.bytes = static_cast<std::uint64_t>(rootStatus.st_blocks) * 512;
    {
        const std::unique_ptr<char[]> buffer(new char[listingBuffer]);
        std::vector<Waiting> found;
        list(walk, std::make_shared<OpenFolder>(rootFd), buffer.get(), found);
        walk.waiting = std::move(found);
    }
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            work(walk);
        });
    for (std::thread &thread : pool)
        thread.join();
    std::printf("%llu\t%s\n", static_cast<unsigned long long>(walk.bytes.load()), root.c_str());
    if (walk.failures > 0)
        std::fprintf(stderr,
            "floor-walk: %llu entries could not be read\n",
            static_cast<unsigned long long>(walk.failures.load()));
    return 0;
}
