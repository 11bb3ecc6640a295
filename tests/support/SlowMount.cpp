/*
 * Shows a local folder a second time through FUSE, with a pause before the answers, by speaking
 * the kernel's protocol directly over /dev/fuse. The constructor mounts, starts the daemon threads
 * and waits until the first request, FUSE_INIT, is answered. Each thread runs the same loop: poll,
 * read one request, decode its header, tell the watcher, sleep, carry out the operation on the
 * source folder and write the reply. The threads share a table of node ids and paths and the
 * tables of open files and listings, each under a mutex. The destructor detaches the mount, then
 * stops and joins the threads, and closes the device last.
 */
#include "tests/support/SlowMount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <linux/fuse.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace quarnel::test
{

namespace
{

// How often an idle daemon thread looks whether it is to stop.
constexpr int idlePollMilliseconds = 20;
// The kernel sizes its requests by the largest write agreed on; a writable mount's files are small.
constexpr std::uint32_t largestWrite = 4096;
// Room for any request the kernel may send with that, and for the first one, sent before anything is agreed.
constexpr std::size_t requestRoom = std::size_t{1} << 20;
// What one read or one part of a listing answers at most, whatever the request asks.
constexpr std::uint32_t largestAnswer = std::uint32_t{1} << 20;
// How long the constructor waits for the kernel's first request and the daemon's answer.
constexpr auto agreementBound = std::chrono::seconds(10);

// One name as FUSE_READDIR reports it. `type` is a DT_ value as readdir gives it, which the FUSE
// record takes unchanged.
struct ListedEntry {
    std::string name;
    std::uint64_t inode = 0;
    std::uint32_t type = DT_UNKNOWN;
};

using Listing = std::vector<ListedEntry>;

// An open file of the source, closed once neither the table nor a read under way holds it.
struct OpenFile {
    int fd = -1;

    explicit OpenFile(int descriptor)
        : fd(descriptor)
    {
    }

    ~OpenFile() { ::close(fd); }

    // A copy would close the same descriptor a second time, perhaps after its number had been
    // given to another file.
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
};

// What a request is answered with: an error (positive errno) and no bytes, or bytes.
struct Answer {
    // Made negative only in `send`, so the handlers can pass errno as it is.
    int error = 0;
    std::vector<char> bytes;
};

Answer failed(int error)
{
    return Answer{error, {}};
}

// Copies the raw bytes of a FUSE reply struct. The callers value-initialize that struct, so a
// field they leave alone, such as a cache timeout, reaches the kernel as 0.
template <typename T>
Answer answerWith(const T &value)
{
    Answer answer;
    answer.bytes.resize(sizeof(T));
    std::memcpy(answer.bytes.data(), &value, sizeof(T));
    return answer;
}

// A request's arguments, taken from the bytes the kernel sent and never read past them.
class Arguments
{
public:
    // Only a view of the reading thread's buffer: it holds until that thread reads its next
    // request.
    Arguments(const char *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    // The next fixed-size argument; absent when the request is too short for it.
    template <typename T>
    std::optional<T> take()
    {
        if (m_size < sizeof(T))
            return std::nullopt;
        T value;
        // Copied rather than cast, since the position in the buffer need not be aligned for T.
        std::memcpy(&value, m_data, sizeof(T));
        m_data += sizeof(T);
        m_size -= sizeof(T);
        return value;
    }

    // A NUL-terminated name of one path component; absent for anything else.
    std::optional<std::string> name() const
    {
        // Looks without consuming, so `receive` can read the name for the watcher and the handler
        // still finds it afterwards. A request with two names has to step over the first one
        // itself.
        const void *end = std::memchr(m_data, '\0', m_size);
        if (end == nullptr)
            return std::nullopt;
        std::string name(m_data, static_cast<const char *>(end));
        // Each of these would make `joined` lead to something other than a direct entry of the
        // folder: `a` with `..` would give `a/..`.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return std::nullopt;
        return name;
    }

private:
    const char *m_data;
    std::size_t m_size;
};

// The requests answered other than as unsupported, besides FUSE_INIT: all about one node.
bool isAnswered(std::uint32_t opcode)
{
    // An opcode added here needs a case in `answerRequest` too, whose default refuses it with
    // ENOSYS all the same.
    static constexpr std::uint32_t answered[] = {FUSE_LOOKUP,
        FUSE_GETATTR,
        FUSE_READLINK,
        FUSE_OPEN,
        FUSE_READ,
        FUSE_RELEASE,
        FUSE_RELEASEDIR,
        FUSE_FLUSH,
        FUSE_OPENDIR,
        FUSE_READDIR,
        FUSE_STATFS,
        FUSE_ACCESS};
    return std::ranges::find(answered, opcode) != std::end(answered);
}

// The requests a writable mount answers as well.
bool isWrite(std::uint32_t opcode)
{
    // Without `writable`, `receive` answers these with ENOSYS before a handler runs.
    static constexpr std::uint32_t writes[] = {
        FUSE_MKDIR, FUSE_CREATE, FUSE_WRITE, FUSE_FSYNC, FUSE_UNLINK, FUSE_RMDIR, FUSE_RENAME, FUSE_RENAME2};
    return std::ranges::find(writes, opcode) != std::end(writes);
}

fuse_attr attributesOf(const struct stat &status)
{
    // FUSE carries seconds and nanoseconds in separate fields and keeps the link count, device
    // number and block size in 32 bits, hence the casts. Owner and mode are shown as the source
    // has them.
    fuse_attr attributes{};
    attributes.ino = status.st_ino;
    attributes.size = static_cast<std::uint64_t>(status.st_size);
    attributes.blocks = static_cast<std::uint64_t>(status.st_blocks);
    attributes.atime = static_cast<std::uint64_t>(status.st_atim.tv_sec);
    attributes.mtime = static_cast<std::uint64_t>(status.st_mtim.tv_sec);
    attributes.ctime = static_cast<std::uint64_t>(status.st_ctim.tv_sec);
    attributes.atimensec = static_cast<std::uint32_t>(status.st_atim.tv_nsec);
    attributes.mtimensec = static_cast<std::uint32_t>(status.st_mtim.tv_nsec);
    attributes.ctimensec = static_cast<std::uint32_t>(status.st_ctim.tv_nsec);
    attributes.mode = status.st_mode;
    attributes.nlink = static_cast<std::uint32_t>(status.st_nlink);
    attributes.uid = status.st_uid;
    attributes.gid = status.st_gid;
    attributes.rdev = static_cast<std::uint32_t>(status.st_rdev);
    attributes.blksize = static_cast<std::uint32_t>(status.st_blksize);
    return attributes;
}

std::string joined(const std::string &folder, const std::string &name)
{
    // The root's relative path is empty, so its entries have bare names: `a` in the root stays
    // `a`, and `b` in `a` becomes `a/b`. A leading slash would make a second key for the same
    // node.
    return folder.empty() ? name : folder + "/" + name;
}

} // namespace

// Everything the daemon threads share. Node ids stand for paths below the source and are kept for the mount's
// life (the trees a test shows are small), so forgetting a node needs nothing.
struct SlowMount::Daemon {
    // `source`, `options` and `fd` are set before the first thread starts and stay as they are
    // until the last one is joined, so the threads read them without a lock.
    std::string source;
    Options options;
    int fd = -1;
    // An idle thread sees this after one poll timeout at the latest, a busy one after it has
    // finished its request.
    std::atomic<bool> stopping{false};

    // Guards `answeredInit` and `initFailure`, which a daemon thread sets and the constructor
    // waits for.
    std::mutex agreementMutex;
    std::condition_variable agreed;
    bool answeredInit = false;
    std::string initFailure;

    std::mutex nodesMutex;
    // `paths` and `nodes` mirror each other and have to change together under `nodesMutex`. The
    // root is there from the start, because the kernel uses its id without looking it up first.
    std::unordered_map<std::uint64_t, std::string> paths{{FUSE_ROOT_ID, ""}};
    std::unordered_map<std::string, std::uint64_t> nodes{{"", FUSE_ROOT_ID}};
    // Ids only grow and are not given out twice, so an id whose path was dropped finds nothing and
    // is answered with ESTALE instead of leading to another file.
    std::uint64_t nextNode = FUSE_ROOT_ID + 1;

    std::mutex handlesMutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<OpenFile>> files;
    std::unordered_map<std::uint64_t, std::shared_ptr<const Listing>> folders;
    // Serves both tables, so a file and a listing cannot have the same number.
    std::uint64_t nextHandle = 1;

    // A new handle for `open`, held in `table` until it is released.
    template <typename Open>
    std::uint64_t hold(std::unordered_map<std::uint64_t, std::shared_ptr<Open>> &table, std::shared_ptr<Open> open)
    {
        std::lock_guard lock(handlesMutex);
        const std::uint64_t handle = nextHandle++;
        table.emplace(handle, std::move(open));
        return handle;
    }

    // What `handle` stands for in `table`; null when it is not open.
    template <typename Open>
    std::shared_ptr<Open> held(
        const std::unordered_map<std::uint64_t, std::shared_ptr<Open>> &table, std::uint64_t handle)
    {
        std::lock_guard lock(handlesMutex);
        const auto found = table.find(handle);
        // The reference is taken under the lock, so a release on another thread cannot close the
        // file between finding and using it.
        return found == table.end() ? nullptr : found->second;
    }

    std::string full(const std::string &relative) const { return relative.empty() ? source : source + "/" + relative; }

    std::optional<std::string> pathOf(std::uint64_t node)
    {
        std::lock_guard lock(nodesMutex);
        const auto found = paths.find(node);
        if (found == paths.end())
            return std::nullopt;
        // A copy, since another thread may rename or drop the entry as soon as the lock is gone.
        return found->second;
    }

    std::uint64_t nodeOf(const std::string &path)
    {
        std::lock_guard lock(nodesMutex);
        // The number is used up only when the path is new: `a` gets 2, `a/b` gets 3, and `a` asked
        // again still gets 2.
        const auto [found, added] = nodes.try_emplace(path, nextNode);
        if (added)
            paths.emplace(nextNode++, path);
        return found->second;
    }

    // Reads requests until told to stop or until the connection is gone.
    void serve() noexcept
    {
        // Not the throwing form: `serve` is noexcept, so an exception here would end the whole
        // test program. Without a buffer just this thread leaves, and the others go on serving.
        const std::unique_ptr<char[]> request(new (std::nothrow) char[requestRoom]);
        if (!request)
            return;
        while (!stopping.load()) {
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, idlePollMilliseconds);
            // EINTR passes this test and meets the next one, where the negative result starts the
            // loop again.
            if (polled < 0 && errno != EINTR)
                return;
            if (polled <= 0)
                continue;
            if ((ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return; // the connection was aborted
            // The device hands over one whole request per read, so nothing has to be pieced
            // together and several threads can read the same descriptor.
            const ssize_t size = ::read(fd, request.get(), requestRoom);
            if (size < 0) {
                // EAGAIN: another thread took it; ENOENT: its caller gave up before it was read.
                if (errno == EAGAIN || errno == EINTR || errno == ENOENT)
                    continue;
                return; // ENODEV: unmounted
            }
            try {
                receive(request.get(), static_cast<std::size_t>(size));
            } catch (...) {
                // Memory ran out for one answer: its caller waits until the mount goes.
            }
        }
    }

    void receive(const char *request, std::size_t size)
    {
        fuse_in_header header{};
        if (size < sizeof header)
            return; // not even a request to answer
        std::memcpy(&header, request, sizeof header);
        // The kernel counts the extensions in units of 8 bytes: 2 means that the last 16 bytes of
        // the request are not arguments.
        const std::size_t extensions = std::size_t{header.total_extlen} * 8;
        // The subtraction cannot wrap, because a request shorter than its header has already been
        // turned away.
        const bool wellFormed = header.len == size && size - sizeof header >= extensions;
        if (header.opcode == FUSE_FORGET || header.opcode == FUSE_BATCH_FORGET)
            return; // never answered; the node ids stay valid
        std::optional<std::string> path = wellFormed ? pathOf(header.nodeid) : std::nullopt;
        // A malformed request gets an empty range, so the look for a name below finds nothing and
        // reads nothing.
        Arguments arguments(request + sizeof header, wellFormed ? size - sizeof header - extensions : 0);
        if (options.watch) {
            // A node that is not in the table is told as an empty path, the same text as the
            // root's.
            Call call{header.opcode, static_cast<pid_t>(header.pid), path.value_or("")};
            // A look-up is told with the entry it asks for: `b` in the node of `a` becomes `a/b`.
            // Other requests that carry a name, such as FUSE_MKDIR, are told with their folder.
            if (const auto name = arguments.name(); path && header.opcode == FUSE_LOOKUP && name)
                call.path = joined(*path, *name);
            // Called on the thread that read the request and before its delay, so with several
            // threads the callback can run more than once at a time. If it throws, the exception
            // ends in `serve` and the request stays unanswered.
            options.watch(call);
        }
        // No lock is held, so delays on several threads overlap instead of adding up. FUSE_INIT
        // waits here as well, so a delay has to stay below the constructor's 10 seconds.
        std::this_thread::sleep_for(options.delay);
        // The order of the cases matters. FUSE_INIT is about no node, so it has to be taken before
        // a missing path turns into ESTALE, and an unsupported request gets ENOSYS whether its
        // node is known or not.
        Answer answer;
        if (!wellFormed)
            answer = failed(EINVAL);
        else if (header.opcode == FUSE_INIT)
            answer = init(arguments);
        else if (!isAnswered(header.opcode)
            && !(options.writable && isWrite(header.opcode)
                && !(header.opcode == FUSE_RENAME2 && options.withoutRenameFlags)))
            // Extended attributes, statx (the kernel then asks GETATTR), READDIRPLUS (never offered), writes,
            // interrupts (the kernel then sends none).
            answer = failed(ENOSYS);
        else if (!path)
            answer = failed(ESTALE);
        else
            answer = answerRequest(header.opcode, *path, arguments);
        send(header.unique, answer);
        if (header.opcode == FUSE_INIT) {
            // The reply is already written, so the constructor wakes only after the kernel was
            // given the agreement. The flag and the failure text change under one lock and are
            // seen together.
            std::lock_guard lock(agreementMutex);
            answeredInit = true;
            if (answer.error != 0)
                initFailure = "The kernel offered a FUSE protocol that the daemon does not speak.";
            agreed.notify_all();
        }
    }

    void send(std::uint64_t unique, const Answer &answer) const
    {
        fuse_out_header header{};
        // Counts the header as well: its 16 bytes and the 8 of a fuse_write_out make 24. The
        // kernel refuses a reply whose length differs from the bytes written.
        header.len = static_cast<std::uint32_t>(sizeof header + answer.bytes.size());
        // The protocol wants a negative errno: ENOENT goes out as -2.
        header.error = -answer.error;
        header.unique = unique;
        // Header and body have to leave in one call, because the device takes each write as one
        // complete reply.
        iovec parts[2] = {{&header, sizeof header}, {const_cast<char *>(answer.bytes.data()), answer.bytes.size()}};
        // Fails only when the caller is gone (interrupted, or the connection aborted): nobody is left to tell.
        if (::writev(fd, parts, answer.bytes.empty() ? 1 : 2) < 0)
            return;
    }

    Answer init(Arguments &arguments)
    {
        // The first four fields are all that every kernel sends.
        struct Offer {
            std::uint32_t major;
            std::uint32_t minor;
            std::uint32_t maxReadahead;
            std::uint32_t flags;
        };

        // Takes the first 16 bytes and leaves unread whatever a newer kernel sends after them.
        const std::optional<Offer> offer = arguments.take<Offer>();
        // The answers below have the sizes of protocol 7.23 and later.
        if (!offer || offer->major != FUSE_KERNEL_VERSION || offer->minor < 23)
            return failed(EPROTO);
        fuse_init_out agreement{};
        agreement.major = FUSE_KERNEL_VERSION;
        agreement.minor = FUSE_KERNEL_MINOR_VERSION;
        agreement.max_readahead = offer->maxReadahead;
        // Look-ups and listings in one folder may overlap, as on a local file system.
        agreement.flags = offer->flags & FUSE_PARALLEL_DIROPS;
        // Bounds what `writeFile` gets at once: 10000 bytes written from offset 0 arrive as 4096,
        // 4096 and 1808.
        agreement.max_write = largestWrite;
        // Time stamps count in steps of one nanosecond, so the source's times are shown unrounded.
        agreement.time_gran = 1;
        return answerWith(agreement);
    }

    Answer answerRequest(std::uint32_t opcode, const std::string &path, Arguments &arguments)
    {
        // `readFile`, `writeFile`, `syncFile`, `release` and `readFolder` find their object
        // through the handle in the arguments. The handlers that take `path` go to the source by
        // name each time.
        switch (opcode) {
        case FUSE_LOOKUP:
            return lookUp(path, arguments);
        case FUSE_GETATTR:
            return attributes(path);
        case FUSE_READLINK:
            return linkTarget(path);
        case FUSE_OPEN:
            return openFile(path, arguments);
        case FUSE_READ:
            return readFile(arguments);
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
            return release(opcode, arguments);
        case FUSE_FLUSH:
            // Sent when a descriptor is closed. `writeFile` hands its data straight to pwrite, so
            // nothing is held back here.
            return Answer{};
        case FUSE_OPENDIR:
            return openFolder(path);
        case FUSE_READDIR:
            return readFolder(arguments);
        case FUSE_STATFS:
            return fileSystem();
        case FUSE_ACCESS:
            return access(path, arguments);
        case FUSE_MKDIR:
            return makeFolder(path, arguments);
        case FUSE_CREATE:
            return createFile(path, arguments);
        case FUSE_WRITE:
            return writeFile(arguments);
        case FUSE_FSYNC:
            return syncFile(arguments);
        case FUSE_UNLINK:
        case FUSE_RMDIR:
            return remove(opcode, path, arguments);
        case FUSE_RENAME:
        case FUSE_RENAME2:
            return rename(opcode, path, arguments);
        default:
            return failed(ENOSYS);
        }
    }

    Answer entryOf(const std::string &path)
    {
        struct stat status {
        };

        // Asked before `nodeOf`, so a path that is not there leaves no id in the table.
        if (::lstat(full(path).c_str(), &status) != 0)
            return failed(errno);
        fuse_entry_out entry{};
        entry.nodeid = nodeOf(path);
        // One constant is enough, because an id is not reused for another file.
        entry.generation = 1;
        entry.attr = attributesOf(status);
        return answerWith(entry);
    }

    Answer makeFolder(const std::string &folder, Arguments &arguments)
    {
        const std::optional<fuse_mkdir_in> request = arguments.take<fuse_mkdir_in>();
        const std::optional<std::string> name = arguments.name();
        if (!request || !name)
            return failed(EINVAL);
        const std::string path = joined(folder, *name);
        // Mode 0777 with a umask of 022 asks for 0755; mkdir then takes off the test process's own
        // umask as well.
        if (::mkdir(full(path).c_str(), request->mode & ~request->umask) != 0)
            return failed(errno);
        return entryOf(path);
    }

    Answer createFile(const std::string &folder, Arguments &arguments)
    {
        const std::optional<fuse_create_in> request = arguments.take<fuse_create_in>();
        const std::optional<std::string> name = arguments.name();
        if (!request || !name)
            return failed(EINVAL);
        const std::string path = joined(folder, *name);
        // Passes on the access mode and what decides about creating, truncating and appending.
        // Other flags of the caller stay out of the daemon's own descriptor.
        const int flags = static_cast<int>(request->flags) & (O_ACCMODE | O_CREAT | O_EXCL | O_TRUNC | O_APPEND);
        const int fd = ::open(full(path).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, request->mode & ~request->umask);
        if (fd < 0)
            return failed(errno);
        Answer answer = entryOf(path);
        // No `OpenFile` owns the descriptor yet, so it has to be closed by hand here.
        if (answer.error != 0) {
            ::close(fd);
            return answer;
        }
        fuse_open_out out{};
        out.fh = hold(files, std::make_shared<OpenFile>(fd));
        const Answer opened = answerWith(out);
        // FUSE_CREATE looks up and opens in one step, so its reply is two structs in a row: the
        // entry first, then the handle.
        answer.bytes.insert(answer.bytes.end(), opened.bytes.begin(), opened.bytes.end());
        return answer;
    }

    Answer writeFile(Arguments &arguments)
    {
        const std::optional<fuse_write_in> request = arguments.take<fuse_write_in>();
        if (!request)
            return failed(EINVAL);
        const std::shared_ptr<OpenFile> file = held(files, request->fh);
        if (!file)
            return failed(EBADF);
        std::string data(request->size, '\0');
        for (char &byte : data) {
            // Taken byte by byte, so a request that announces more data than it carries ends with
            // EINVAL before anything is written.
            const std::optional<char> next = arguments.take<char>();
            if (!next)
                return failed(EINVAL);
            byte = *next;
        }
        // The offset comes with every request, so threads that share the descriptor do not move
        // each other's file position. A short write is reported with the count that was reached.
        const ssize_t written = ::pwrite(file->fd, data.data(), data.size(), static_cast<off_t>(request->offset));
        if (written < 0)
            return failed(errno);
        fuse_write_out out{};
        out.size = static_cast<std::uint32_t>(written);
        return answerWith(out);
    }

    Answer syncFile(Arguments &arguments)
    {
        // Covers files only: the sync of a folder has its own opcode, FUSE_FSYNCDIR, which is
        // refused as unsupported.
        const std::optional<fuse_fsync_in> request = arguments.take<fuse_fsync_in>();
        if (!request)
            return failed(EINVAL);
        const std::shared_ptr<OpenFile> file = held(files, request->fh);
        if (!file)
            return failed(EBADF);
        if (::fsync(file->fd) != 0)
            return failed(errno);
        return Answer{};
    }

    Answer remove(std::uint32_t opcode, const std::string &folder, Arguments &arguments)
    {
        const std::optional<std::string> name = arguments.name();
        if (!name)
            return failed(EINVAL);
        const std::string path = joined(folder, *name);
        // With AT_REMOVEDIR the call takes nothing but an empty folder, without it no folder at
        // all, so the caller gets the source's own error, such as ENOTEMPTY.
        if (::unlinkat(AT_FDCWD, full(path).c_str(), opcode == FUSE_RMDIR ? AT_REMOVEDIR : 0) != 0)
            return failed(errno);
        // Only after the removal has succeeded. A file made later under the same name then gets a
        // new id.
        forget(path);
        return Answer{};
    }

    // Plain renames and, unless refused, renames with flags; the nodes below the old name move with it, as the
    // kernel keeps their ids.
    Answer rename(std::uint32_t opcode, const std::string &folder, Arguments &arguments)
    {
        std::uint64_t newFolder = 0;
        unsigned flags = 0;
        // The two opcodes differ in the struct before the names; only this one carries flags. With
        // `withoutRenameFlags` it is refused in `receive` and does not get here.
        if (opcode == FUSE_RENAME2) {
            const std::optional<fuse_rename2_in> request = arguments.take<fuse_rename2_in>();
            if (!request)
                return failed(EINVAL);
            newFolder = request->newdir;
            flags = request->flags;
        } else {
            const std::optional<fuse_rename_in> request = arguments.take<fuse_rename_in>();
            if (!request)
                return failed(EINVAL);
            newFolder = request->newdir;
        }
        const std::optional<std::string> oldName = arguments.name();
        if (!oldName)
            return failed(EINVAL);
        // `name` leaves the position where it was, so the old name and its NUL are stepped over
        // here: for `abc`, i runs from 0 to 3, which is four bytes.
        for (std::size_t i = 0; i <= oldName->size(); ++i)
            arguments.take<char>();
        const std::optional<std::string> newName = arguments.name();
        // The request's header names the old folder; the new one comes as a node id among the
        // arguments and has to be turned into a path as well.
        const std::optional<std::string> target = pathOf(newFolder);
        if (!newName || !target)
            return failed(EINVAL);
        const std::string from = joined(folder, *oldName);
        const std::string to = joined(*target, *newName);
        if (::renameat2(AT_FDCWD, full(from).c_str(), AT_FDCWD, full(to).c_str(), flags) != 0)
            return failed(errno);
        // Follows the change in the source, so a rename that failed leaves both maps as they were.
        moveNodes(from, to);
        return Answer{};
    }

    void forget(const std::string &path)
    {
        std::lock_guard lock(nodesMutex);
        // A path that was not looked up before has no id, and then there is nothing to drop.
        if (const auto found = nodes.find(path); found != nodes.end()) {
            paths.erase(found->second);
            nodes.erase(found);
        }
    }

    void moveNodes(const std::string &from, const std::string &to)
    {
        std::lock_guard lock(nodesMutex);
        // The entry that was replaced goes first; otherwise its id would still lead to this path,
        // which now holds another file.
        if (const auto replaced = nodes.find(to); replaced != nodes.end()) {
            paths.erase(replaced->second);
            nodes.erase(replaced);
        }
        // Collected before anything changes, because inserting into the map while walking it could
        // rehash it and invalidate the iterator.
        std::vector<std::pair<std::string, std::uint64_t>> moved;
        for (const auto &[path, node] : nodes) {
            // The slash keeps neighbours out: moving `a` takes `a` and `a/b` along, but not `ab`.
            if (path == from || path.starts_with(from + "/"))
                moved.emplace_back(path, node);
        }
        for (const auto &[path, node] : moved) {
            // Moving `a` to `x/y` turns `a/b` into `x/y` and the rest `/b`; for `a` itself the
            // rest is empty.
            const std::string renamed = to + path.substr(from.size());
            nodes.erase(path);
            nodes[renamed] = node;
            paths[node] = renamed;
        }
    }

    Answer lookUp(const std::string &folder, Arguments &arguments)
    {
        const std::optional<std::string> name = arguments.name();
        if (!name)
            return failed(EINVAL);
        const std::string path = joined(folder, *name);

        struct stat status {
        };

        // Describes a link itself and not what it points to: the kernel follows links on its own,
        // with FUSE_READLINK.
        if (::lstat(full(path).c_str(), &status) != 0)
            return failed(errno);
        fuse_entry_out entry{};
        // Later requests about this entry carry this id in their header, and `receive` turns it
        // back into the path.
        entry.nodeid = nodeOf(path);
        entry.generation = 1;
        // Timeouts of 0: the kernel asks again at every use, as a cold cache reads the disk again.
        entry.attr = attributesOf(status);
        return answerWith(entry);
    }

    Answer attributes(const std::string &path)
    {
        struct stat status {
        };

        if (::lstat(full(path).c_str(), &status) != 0)
            return failed(errno);
        fuse_attr_out out{};
        out.attr = attributesOf(status);
        return answerWith(out);
    }

    Answer linkTarget(const std::string &path)
    {
        Answer answer;
        answer.bytes.resize(PATH_MAX);
        const ssize_t size = ::readlink(full(path).c_str(), answer.bytes.data(), answer.bytes.size());
        if (size < 0)
            return failed(errno);
        // readlink adds no NUL; the length of the reply is what tells the kernel where the target
        // ends.
        answer.bytes.resize(static_cast<std::size_t>(size));
        return answer;
    }

    Answer openFile(const std::string &path, Arguments &arguments)
    {
        const std::optional<fuse_open_in> request = arguments.take<fuse_open_in>();
        if (!request)
            return failed(EINVAL);
        const int access = static_cast<int>(request->flags) & O_ACCMODE;
        // Without `writable`, opening for writing gets the error that a read-only file system
        // gives.
        if (access != O_RDONLY && !options.writable)
            return failed(EROFS);
        // O_NONBLOCK keeps the daemon thread from waiting in open for the other end of a FIFO, and
        // O_NOFOLLOW makes the call fail if the name has become a link since its look-up.
        const int fd = ::open(full(path).c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return failed(errno);
        fuse_open_out out{};
        out.fh = hold(files, std::make_shared<OpenFile>(fd));
        return answerWith(out);
    }

    Answer readFile(Arguments &arguments)
    {
        const std::optional<fuse_read_in> request = arguments.take<fuse_read_in>();
        if (!request)
            return failed(EINVAL);
        const std::shared_ptr<OpenFile> file = held(files, request->fh);
        if (!file)
            return failed(EBADF);
        // The offset is unsigned and off_t is signed, so a larger value would turn negative in the
        // cast below.
        if (request->offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return failed(EINVAL);
        Answer answer;
        answer.bytes.resize(std::min(request->size, largestAnswer));
        const ssize_t size =
            ::pread(file->fd, answer.bytes.data(), answer.bytes.size(), static_cast<off_t>(request->offset));
        if (size < 0)
            return failed(errno);
        // With 100 bytes left and 4096 asked for, 100 are sent. At the end of the file nothing is
        // left, and the empty reply tells the caller so.
        answer.bytes.resize(static_cast<std::size_t>(size));
        return answer;
    }

    Answer release(std::uint32_t opcode, Arguments &arguments)
    {
        const std::optional<fuse_release_in> request = arguments.take<fuse_release_in>();
        if (!request)
            return failed(EINVAL);
        // Drops the table's reference; a handle that is not in the table is no error.
        std::lock_guard lock(handlesMutex);
        if (opcode == FUSE_RELEASE)
            files.erase(request->fh);
        else
            folders.erase(request->fh);
        return Answer{};
    }

    // The whole listing is taken at once, so that its parts are read from one state of the folder; in name order, so
    // that a walk meets the entries in an order the test knows.
    Answer openFolder(const std::string &path)
    {
        const int fd = ::open(full(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return failed(errno);
        DIR *folder = ::fdopendir(fd);
        if (folder == nullptr) {
            // Saved first, since close may change errno. fdopendir takes the descriptor over only
            // when it succeeds, so it still has to be closed here.
            const int error = errno;
            ::close(fd);
            return failed(error);
        }
        auto listing = std::make_shared<Listing>();
        int error = 0;
        for (;;) {
            // readdir returns null both at the end and on failure, and only errno tells them
            // apart. It is cleared on every turn because the calls in the loop may set it.
            errno = 0;
            const dirent *entry = ::readdir(folder);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            std::uint32_t type = entry->d_type;

            struct stat status {
            };

            // Some file systems do not tell the type in the listing. When this look fails too, the
            // entry stays DT_UNKNOWN and is listed all the same.
            if (type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0)
                type = IFTODT(status.st_mode);
            listing->push_back(ListedEntry{name, entry->d_ino, type});
        }
        ::closedir(folder);
        // closedir has closed `fd` along with the stream. A listing that broke off is dropped, so
        // that opening fails instead of showing a folder with entries left out.
        if (error != 0)
            return failed(error);
        // Compares bytes, whatever the locale: `B` comes before `a`.
        std::ranges::sort(*listing, {}, &ListedEntry::name);
        fuse_open_out out{};
        // Constant from here on, so several threads can read its parts without a lock.
        out.fh = hold(folders, std::shared_ptr<const Listing>(std::move(listing)));
        return answerWith(out);
    }

    // The entries from the request's offset on, as many as fit; each entry's offset is where the next one starts.
    Answer readFolder(Arguments &arguments)
    {
        const std::optional<fuse_read_in> request = arguments.take<fuse_read_in>();
        if (!request)
            return failed(EINVAL);
        const std::shared_ptr<const Listing> listing = held(folders, request->fh);
        if (!listing)
            return failed(EBADF);
        const std::size_t room = std::min(request->size, largestAnswer);
        Answer answer;
        // An offset at or past the end skips the loop, and the empty answer tells the kernel that
        // the listing is complete.
        for (std::uint64_t index = request->offset; index < listing->size(); ++index) {
            const ListedEntry &entry = (*listing)[index];
            // The fixed part takes 24 bytes and a record is padded to a multiple of 8: a name of 3
            // bytes makes 27, so 32.
            const std::size_t record = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + entry.name.size());
            // A record goes out whole or waits for the next request.
            if (answer.bytes.size() + record > room)
                break;
            fuse_dirent head{};
            head.ino = entry.inode;
            // When two entries fit, the second has index 1 and carries 2, and the kernel's next
            // request starts at index 2.
            head.off = index + 1;
            head.namelen = static_cast<std::uint32_t>(entry.name.size());
            head.type = entry.type;
            const std::size_t at = answer.bytes.size();
            // Zeros fill the padding after the name. The name itself has no NUL of its own, its
            // length stands in the record.
            answer.bytes.resize(at + record, '\0');
            std::memcpy(answer.bytes.data() + at, &head, FUSE_NAME_OFFSET);
            std::memcpy(answer.bytes.data() + at + FUSE_NAME_OFFSET, entry.name.data(), entry.name.size());
        }
        return answer;
    }

    Answer fileSystem()
    {
        struct statvfs status {
        };

        // The numbers are those of the whole file system that holds the source.
        if (::statvfs(source.c_str(), &status) != 0)
            return failed(errno);
        fuse_statfs_out out{};
        out.st.blocks = status.f_blocks;
        out.st.bfree = status.f_bfree;
        out.st.bavail = status.f_bavail;
        out.st.files = status.f_files;
        out.st.ffree = status.f_ffree;
        out.st.bsize = static_cast<std::uint32_t>(status.f_bsize);
        out.st.namelen = static_cast<std::uint32_t>(status.f_namemax);
        out.st.frsize = static_cast<std::uint32_t>(status.f_frsize);
        return answerWith(out);
    }

    Answer access(const std::string &path, Arguments &arguments)
    {
        const std::optional<fuse_access_in> request = arguments.take<fuse_access_in>();
        if (!request)
            return failed(EINVAL);
        // The request's mask has the bits of access(2), so it is passed on unchanged.
        if (::faccessat(AT_FDCWD, full(path).c_str(), static_cast<int>(request->mask), AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        return Answer{};
    }
};

SlowMount::SlowMount(std::string source, std::string target, Options options)
    : m_target(std::move(target))
    , m_daemon(std::make_unique<Daemon>())
{
    m_daemon->source = std::move(source);
    m_daemon->options = std::move(options);
    // A step that fails sets `m_failure` and returns, leaving a state that the destructor can
    // undo. `m_unavailableHere` is set as well where the machine does not allow the mount, but not
    // for a source that is no folder.
    if (geteuid() != 0) {
        m_failure = "A FUSE mount needs root here; the slow-mount test is skipped.";
        m_unavailableHere = true;
        return;
    }

    struct stat root {
    };

    if (::lstat(m_daemon->source.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) {
        m_failure = "The slow mount's source " + m_daemon->source + " is no folder.";
        return;
    }
    // Not blocking, so that idle daemon threads can look whether they are to stop.
    m_daemon->fd = ::open("/dev/fuse", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_daemon->fd < 0) {
        m_failure =
            std::string("/dev/fuse cannot be opened (") + std::strerror(errno) + "); the slow-mount test is skipped.";
        m_unavailableHere = true;
        return;
    }
    char rootMode[16];
    // The option wants the root's file type in octal, without the permission bits: a folder gives
    // 40000.
    std::snprintf(rootMode, sizeof rootMode, "%o", static_cast<unsigned>(root.st_mode & S_IFMT));
    const std::string mountOptions =
        "fd=" + std::to_string(m_daemon->fd) + ",rootmode=" + rootMode + ",user_id=0,group_id=0";
    const unsigned long flags = MS_NOSUID | MS_NODEV | (m_daemon->options.writable ? 0 : MS_RDONLY);
    if (::mount("quarnel-slow", m_target.c_str(), "fuse", flags, mountOptions.c_str()) != 0) {
        m_failure =
            std::string("A FUSE file system cannot be mounted (") + std::strerror(errno) + "); the test is skipped.";
        m_unavailableHere = true;
        return;
    }
    // Set as soon as the mount exists, so that the destructor detaches it even when a later step
    // fails.
    m_attached = true;
    try {
        // At least one thread runs, even when `threads` is 0. They start after the mount, because
        // before it the device has no connection and `serve` would leave at once.
        for (unsigned i = 0; i < std::max(1u, m_daemon->options.threads); ++i)
            m_threads.emplace_back([daemon = m_daemon.get()] {
                // The plain pointer stays good, because the destructor joins the threads before
                // `m_daemon` is destroyed.
                daemon->serve();
            });
    } catch (const std::system_error &error) {
        // If some threads did start, the mount goes on with those.
        if (m_threads.empty()) {
            m_failure = std::string("No daemon thread could be started: ") + error.what();
            return;
        }
    }
    std::unique_lock lock(m_daemon->agreementMutex);
    // mount returns before the kernel and the daemon have agreed, so this wait is what makes the
    // mount ready for the test. The condition is checked before sleeping, so an answer that came
    // earlier is not missed.
    if (!m_daemon->agreed.wait_for(lock, agreementBound, [this] {
            return m_daemon->answeredInit;
        }))
        m_failure = "The kernel sent no FUSE_INIT to the slow mount's daemon.";
    else
        m_failure = m_daemon->initFailure;
}

SlowMount::~SlowMount()
{
    // Detached first, while the daemon still answers, so that nothing new reaches it.
    if (m_attached)
        ::umount2(m_target.c_str(), MNT_DETACH);
    // A thread in the middle of a request still sits out its delay and answers, so the joins can
    // take about as long as one delay.
    m_daemon->stopping = true;
    for (std::thread &thread : m_threads)
        thread.join();
    // Closing the device aborts the connection: a call still waiting below the mount fails at once.
    if (m_daemon->fd >= 0)
        ::close(m_daemon->fd);
}

} // namespace quarnel::test
