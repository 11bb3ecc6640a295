/*
 * Builds fixtures on disk, runs programs and forked test bodies under special conditions, and
 * reads back the state that tests compare. The helpers that create files, folders and links report
 * failure through throwErrno, which reads errno as it stands, so nothing that may change errno can
 * come between a failed call and the throw. Removal works the other way and carries on past
 * failures. The functions that fork use exit status 125 for a condition that could not be set up
 * and turn it into an absent result, so a body that returns an int must not return 125 itself.
 */
#include "tests/support/TestSupport.h"

#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quarnel::test
{

namespace
{

[[noreturn]] void throwErrno(const std::string &what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

std::string realPath(const std::string &path)
{
    // Given a null buffer, realpath allocates the result with malloc, so it is copied into a
    // string and released with free.
    char *real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        throwErrno("realpath " + path);
    std::string result = real;
    std::free(real);
    return result;
}

} // namespace

TempDir::TempDir()
{
    // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp.
    const char *tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    // Digits only: tests search fixtures by path, and a random "se" or "web" in the folder's name would match.
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string path;
    // mkdir both tests for the name and claims it in one step, so two test processes that draw the
    // same number cannot share a folder: the loser gets EEXIST and draws again. Other errors
    // throw, since another number would not help.
    for (;;) {
        path = base + "/quarnel-test-" + std::to_string(random() % 10'000'000'000ULL);
        // Readable by others, so an unprivileged child can walk fixtures.
        if (mkdir(path.c_str(), 0755) == 0)
            break;
        if (errno != EEXIST)
            throwErrno("mkdir " + path);
    }
    // The umask cuts the mode given to mkdir: with 077 the folder would be 0700 and closed to an
    // unprivileged child. chmod is not subject to it.
    chmod(path.c_str(), 0755);
    // This has to come after the folder is created, as realpath fails on a path that does not
    // exist.
    m_path = realPath(path);
}

TempDir::~TempDir()
{
    // An exception that leaves a destructor ends the program, so a failed removal is dropped here.
    try {
        removeTree(m_path);
    } catch (...) {
    }
}

std::string TempDir::operator/(std::string_view relative) const
{
    return m_path + "/" + std::string(relative);
}

// The old value is copied before the change, because setenv may invalidate the pointer that getenv
// returned. Two objects for the same variable must be destroyed in reverse order, or the older
// value is not the one left standing. No other thread should use the environment meanwhile.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : m_name(std::move(name))
{
    if (const char *old = std::getenv(m_name.c_str()))
        m_previous = old;
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    // An absent m_previous means the variable was unset before; one that was set but empty is put
    // back as empty.
    if (m_previous)
        setenv(m_name.c_str(), m_previous->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

// The comma expression creates home/dev before m_home takes its value. This relies on the
// declaration order of the members: m_root comes first, so the folder exists by then, and is
// destroyed last, so both variables are restored before the tree is removed. The data folder is
// named but not created.
TestHome::TestHome()
    : m_home((makeDirs(m_root / "home/dev"), m_root / "home"))
    , m_homeVariable("HOME", m_home)
    , m_dataVariable("XDG_DATA_HOME", m_home + "/.local/share")
{
    chmod(m_home.c_str(), 0755);
}

std::string TestHome::operator/(std::string_view relative) const
{
    return m_home + "/" + std::string(relative);
}

// Creates each leading part of the path in turn. For "/a/b" the first part is empty and skipped,
// then "/a" and "/a/b" are made; start becomes 5, past the size of 4, and the loop ends. Parts
// that exist already are accepted.
void makeDirs(const std::string &path)
{
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            throwErrno("mkdir " + partial);
        start = slash + 1;
    }
}

bool exists(const std::string &path)
{
    return FileStat::lstat(path).has_value();
}

void writeFile(const std::string &path, std::string_view contents)
{
    const size_t slash = path.rfind('/');
    // A name without a slash has no parent to create, and for "/name" the parent is the root,
    // which would come out as an empty string.
    if (slash != std::string::npos && slash > 0)
        makeDirs(path.substr(0, slash));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throwErrno("open " + path);
    size_t written = 0;
    // write may take fewer bytes than asked, so it is repeated from where it stopped.
    while (written < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close may overwrite errno, which would make the exception report the wrong error.
            int saved = errno;
            ::close(fd);
            errno = saved;
            throwErrno("write " + path);
        }
        written += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0)
        throwErrno("close " + path);
}

void writeFileOfSize(const std::string &path, size_t bytes)
{
    writeFile(path, std::string(bytes, 'x'));
}

std::string readFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwErrno("open " + path);
    std::string contents;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        contents.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return contents;
}

void makeSymlink(const std::string &target, const std::string &link)
{
    if (symlink(target.c_str(), link.c_str()) != 0)
        throwErrno("symlink " + link);
}

void makeHardLink(const std::string &existing, const std::string &link)
{
    if (::link(existing.c_str(), link.c_str()) != 0)
        throwErrno("link " + link);
}

std::vector<std::string> entryNames(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // readdir gives names in an order that depends on the file system; sorting makes listings of
    // two folders comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool setImmutable(const std::string &path, bool immutable)
{
    // O_NOFOLLOW makes a symbolic link fail instead of changing its target, and O_NONBLOCK keeps
    // the open from waiting for a writer when the path is a FIFO.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and written back with one bit changed, so the other attributes
        // of the file survive.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

namespace
{

void removeTreeOnDevice(const std::string &path, dev_t device);

} // namespace

// The device of the top entry sets the boundary for the whole removal. A path that does not exist
// is no error.
void removeTree(const std::string &path)
{
    struct stat status {
    };

    if (lstat(path.c_str(), &status) != 0)
        return;
    removeTreeOnDevice(path, status.st_dev);
}

namespace
{

// Works depth first: a folder's entries go before the folder, as rmdir takes only empty ones.
// Results are not checked, so an entry that cannot be removed stays, along with the folders above
// it, while the rest still goes.
void removeTreeOnDevice(const std::string &path, dev_t device)
{
    struct stat status {
    };

    // Never reach into another file system that a test left mounted.
    if (lstat(path.c_str(), &status) != 0 || status.st_dev != device)
        return;
    // This comes before the chmod and the removal because the kernel refuses both on an immutable
    // entry, and refuses to remove names from an immutable folder. Links are left out, as
    // setImmutable cannot open them.
    if (!S_ISLNK(status.st_mode))
        setImmutable(path, false);
    if (S_ISDIR(status.st_mode)) {
        // A test may have taken away the owner's permissions, which are needed to list the folder
        // and remove its entries.
        chmod(path.c_str(), 0755);
        if (DIR *dir = opendir(path.c_str())) {
            // The names are gathered and the folder closed before descending, so a deep tree does
            // not hold one descriptor per level and no entry is removed while the listing is being
            // read.
            std::vector<std::string> names;
            while (dirent *entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.emplace_back(entry->d_name);
            }
            closedir(dir);
            for (const auto &name : names)
                removeTreeOnDevice(path + "/" + name, device);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

} // namespace

CommandResult run(
    const std::vector<std::string> &argv, const std::string &workingDirectory, std::chrono::seconds timeLimit)
{
    // One deadline covers both waits: if the output takes 45 of 60 seconds to end, 15 are left for
    // the exit. Time already used up counts as zero, not as a negative wait.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    ChildProcess child(argv, workingDirectory);
    CommandResult result;
    std::optional<int> status;
    if (child.readOutput(timeLimit, "its output to end")) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        status = child.waitForEnd(std::max(left, std::chrono::milliseconds(0)), "its exit after its output ended");
    }
    result.output = child.output();
    // A program ended by a signal gives -1, as does one whose status never arrived.
    result.exitCode = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    return result;
}

std::string git(const std::string &directory, const std::vector<std::string> &arguments)
{
    // Going through `env` sets the variables for the child alone and leaves this process's
    // environment untouched. The -c and -C options must stand before the subcommand, so the
    // caller's arguments are appended last.
    std::vector<std::string> argv = {"env",
        "GIT_CONFIG_NOSYSTEM=1",
        "GIT_CONFIG_GLOBAL=/dev/null",
        "GIT_AUTHOR_NAME=Test",
        "GIT_AUTHOR_EMAIL=test@example.invalid",
        "GIT_COMMITTER_NAME=Test",
        "GIT_COMMITTER_EMAIL=test@example.invalid",
        "git",
        "-c",
        "init.defaultBranch=main",
        "-c",
        "core.autocrlf=false",
        "-C",
        directory};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CommandResult result = run(argv);
    if (result.exitCode != 0) {
        std::string command;
        for (const auto &argument : arguments)
            command += " " + argument;
        throw std::runtime_error("git" + command + " failed: " + result.output);
    }
    return result.output;
}

bool haveProgram(const std::string &name)
{
    // `command -v` is built into the shell, hence sh. The name is passed as $0 and not pasted into
    // the script, so characters special to the shell have no effect.
    return run({"sh", "-c", "command -v \"$0\" >/dev/null 2>&1", name}).exitCode == 0;
}

int threadsOfThisProcess()
{
    // ThreadSanitizer's runtime starts a thread of its own when the program starts its first: one is started first,
    // so that a count before a test's first thread and one after it agree.
    static const bool settled = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)settled;
    const auto read = [] {
        DIR *tasks = opendir("/proc/self/task");
        if (tasks == nullptr)
            return -1;
        int count = 0;
        while (const dirent *entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(tasks);
        return count;
    };
    // A joined thread can still be listed for a moment: the join returns once it has left its function, a little
    // before the kernel lets it go. So the count is taken once it holds for three looks in a row (within a second).
    int count = read();
    // Counts the equal readings in a row, the current one included. Readings of 3, 2, 2, 2 take it
    // through 1, 1, 2, 3 and the result is 2. If the count never settles, the last reading is
    // returned.
    int same = 1;
    for (int look = 0; look < 100 && same < 3; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int again = read();
        same = again == count ? same + 1 : 1;
        count = again;
    }
    return count;
}

// Without root the body runs directly in this process; as root it runs in a fork. There, changes
// to memory, including recorded test failures, are lost to the parent, so the body must report
// through its return value, of which only the low eight bits arrive.
std::optional<int> runUnprivileged(const std::function<int()> &body)
{
    if (geteuid() != 0) {
        return body();
    }
    pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        // The user ID goes last: once it is dropped, the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(125);
        // _exit skips the exit handlers and static destructors that the child inherited, which
        // belong to the parent.
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 125)
        return std::nullopt;
    return WEXITSTATUS(status);
}

std::optional<int> runWithFewDescriptors(
    int limit, int free, const std::function<int(const std::function<void(bool)> &fewDescriptors)> &body)
{
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        // The hard limit is lowered along with the soft one, so an unprivileged body cannot raise
        // it again.
        const rlimit few{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0)
            _exit(125);
        std::vector<int> taken;
        const std::function<void(bool)> fewDescriptors = [&](bool few) {
            if (!few) {
                for (const int fd : taken)
                    ::close(fd);
                taken.clear();
                return;
            }
            // Opens until the limit refuses, then closes the last `free` ones. With a limit of 32,
            // descriptors 0 to 2 in use and `free` at 4, 29 opens succeed, the next fails, and
            // four are given back.
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                taken.push_back(fd);
            for (int i = 0; i < free && !taken.empty(); ++i) {
                ::close(taken.back());
                taken.pop_back();
            }
        };
        _exit(body(fewDescriptors));
    }
    int status = 0;
    // 600 looks, 100 ms apart, make up the minute; WNOHANG keeps each look from blocking.
    for (int tick = 0; tick < 600; ++tick) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) != 125 ? std::optional<int>(WEXITSTATUS(status))
                                                                   : std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    // Collects the killed child, which would otherwise remain as a zombie.
    waitpid(pid, &status, 0);
    return std::nullopt;
}

ScopedMount ScopedMount::bind(const std::string &source, const std::string &target)
{
    // A failed mount yields an object with an empty target, which reads as inactive and unmounts
    // nothing.
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return ScopedMount(std::string());
    return ScopedMount(target);
}

ScopedMount ScopedMount::tmpfs(const std::string &target)
{
    if (mount("quarnel-test", target.c_str(), "tmpfs", 0, "size=16m") != 0)
        return ScopedMount(std::string());
    return ScopedMount(target);
}

ScopedMount::ScopedMount(ScopedMount &&other) noexcept
    : m_target(std::move(other.m_target))
{
    // A moved-from string may still hold its text, and then both objects would unmount the same
    // target.
    other.m_target.clear();
}

ScopedMount::~ScopedMount()
{
    // A plain unmount would fail with EBUSY while something below the target is still open.
    if (!m_target.empty())
        umount2(m_target.c_str(), MNT_DETACH);
}

std::optional<std::string> runInPrivateMountNamespace(
    const std::function<std::string()> &body, std::chrono::seconds timeout)
{
    if (geteuid() != 0)
        return std::nullopt;
    int pipeFds[2];
    // The parent reads until end of file, which comes only when every copy of the write end is
    // closed. O_CLOEXEC keeps programs started by the body from holding one, and the parent closes
    // its own after the fork.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Private all the way down, so that nothing mounted here propagates back to the machine's mounts.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit(125);
        std::string result;
        try {
            result = body();
        } catch (const std::exception &error) {
            result = std::string("exception: ") + error.what();
        }
        for (size_t written = 0; written < result.size();) {
            const ssize_t n = ::write(pipeFds[1], result.data() + written, result.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        // The status is 0 even when the body reported a problem, since that travels as text
        // through the pipe. Any other status thus means that the child did not get this far.
        _exit(0);
    }
    ::close(pipeFds[1]);
    // The pipe is drained before waiting for the child: a result larger than the pipe's buffer
    // would block the child's write, and waiting first would never end.
    std::string output;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd readable{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // When poll runs out of time, the check at the top of the loop sees the passed deadline
        // and sets timedOut.
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
        return std::nullopt;
    if (timedOut)
        return "killed after " + std::to_string(timeout.count()) + " s" + (output.empty() ? "" : ": " + output);
    // The number shown is the raw wait status, not an exit code: an exit with 1 appears as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child process ended abnormally (status " + std::to_string(status) + ")" + output;
    return output;
}

int errorCodeThrownBy(const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::system_error &error) {
        return error.code().value();
    }
    return 0;
}

long long allocatedBytes(const std::string &path)
{
    struct stat status {
    };

    if (lstat(path.c_str(), &status) != 0)
        return -1;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    return static_cast<long long>(status.st_blocks) * 512;
}

std::optional<FileID> idOf(const std::string &path)
{
    const std::optional<FileStat> status = FileStat::lstat(path);
    return status ? std::optional<FileID>(status->fileID) : std::nullopt;
}

std::string describeTree(const std::string &root)
{
    std::vector<std::string> lines;
    // A std::function because the lambda calls itself. `relative` starts at "." for any root, so
    // the lines of two trees in different places can be equal.
    const std::function<void(const std::string &, const std::string &)> walk = [&](const std::string &path,
                                                                                   const std::string &relative) {
        struct stat status {
        };

        if (::lstat(path.c_str(), &status) != 0) {
            lines.push_back(relative + " missing");
            return;
        }
        std::ostringstream line;
        // The mask drops the type bits; the type shows in what follows instead. A FIFO, socket or
        // device gets its mode alone.
        line << relative << " mode=" << std::oct << (status.st_mode & 07777) << std::dec;
        if (S_ISLNK(status.st_mode)) {
            char target[4096] = {};
            // readlink adds no terminator, so the returned length decides how much of the buffer
            // is used.
            const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
            line << " link=" << std::string(target, length > 0 ? static_cast<size_t>(length) : 0);
        } else if (S_ISREG(status.st_mode)) {
            line << " file=" << readFile(path);
        } else if (S_ISDIR(status.st_mode)) {
            line << " dir";
            for (const std::string &name : entryNames(path))
                walk(path + "/" + name, relative + "/" + name);
        }
        lines.push_back(line.str());
    };
    walk(root, ".");
    // A folder's line is added after those of its entries; sorting makes the result independent of
    // the walk.
    std::ranges::sort(lines);
    std::string all;
    for (const std::string &line : lines)
        all += line + "\n";
    return all;
}

} // namespace quarnel::test
