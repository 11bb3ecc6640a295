#include "core/cleanup/TrashMover.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileIO.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/MountTable.h"
#include "core/cleanup/NoReplaceRename.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quarnel::TrashMover
{

ItemChanged::ItemChanged(SafetyViolation violation, const std::string &path)
    : std::runtime_error(std::string(description(violation)) + ": " + path)
    , m_violation(violation)
{
}

TrashError::TrashError(Reason reason, int code, const std::string &what, std::string folder)
    : std::system_error(code != 0 ? code : EIO, std::generic_category(), what)
    , m_reason(reason)
    , m_folder(std::move(folder))
{
}

MountedInTrash::MountedInTrash(std::string trashPath)
    : std::runtime_error("a mounted folder is inside the item in the Trash: " + trashPath)
    , m_trashPath(std::move(trashPath))
{
}

namespace
{

// Sequential names first (NAME, NAME.2 ... NAME.64), as people expect them; then random numbers, so that a Trash
// holding hundreds of items of one name costs a bounded number of tries instead of a search through all of them.
constexpr int sequentialAttempts = 64;
constexpr int maximumAttempts = 128;

// The pauses before the looks again for a mount call that was under way when an item moved (5 ms in all).
constexpr std::chrono::milliseconds mountSettleTimes[] = {std::chrono::milliseconds{1}, std::chrono::milliseconds{4}};
static_assert(mountSettleTimes[0] + mountSettleTimes[1] == mountSettleTime);

using FileIO::throwError;

[[noreturn]] void throwTrashError(
    TrashError::Reason reason, int code, std::string_view action, std::string_view subject)
{
    throw TrashError(reason, code, std::string(action) + std::string(subject));
}

[[noreturn]] void throwUnwritable(int code, std::string_view action, std::string_view subject)
{
    throwTrashError(TrashError::Reason::unwritable, code, action, subject);
}

// The path without trailing "/", checked to be absolute and to name an item.
std::string itemPath(const std::string &path)
{
    std::string trimmed(PathUtil::withoutTrailingSlashes(path));
    const size_t slash = trimmed.rfind('/');
    if (trimmed.empty() || trimmed[0] != '/' || trimmed == "/")
        throwError(EINVAL, "not an absolute path of an item: ", path);
    const std::string name = trimmed.substr(slash + 1);
    if (name == "." || name == "..")
        throwError(EINVAL, "not an absolute path of an item: ", path);
    return trimmed;
}

// Opens the folder `name` below `parent`, creating it when missing (with `create`). A symbolic link or anything that
// is not a folder is refused (ENOTDIR): the Trash must not lead elsewhere.
FileDescriptor openOrCreateFolder(int parent, const std::string &name, const std::string &shownPath, bool create)
{
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return FileDescriptor(fd);
        if (errno != ENOENT || attempt > 0 || !create)
            throwUnwritable(errno, "open ", shownPath);
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
            throwUnwritable(errno, "mkdir ", shownPath);
    }
}

// The path the kernel has for an open folder (as the mount table writes paths); `fallback` where it can't be read.
std::string kernelPath(int fd, const std::string &fallback)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buffer[4096];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/')
        return fallback;
    return std::string(buffer, static_cast<size_t>(length));
}

// The folder a symbolic link at the Trash's place leads to, checked to be one that only this user can change.
FileDescriptor openLinkedTrash(const std::string &trash, std::string &resolved)
{
    FileDescriptor folder(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen()) {
        const int error = errno;
        char target[4096];
        const ssize_t length = ::readlink(trash.c_str(), target, sizeof target - 1);
        std::string shown = length > 0 ? std::string(target, static_cast<size_t>(length)) : trash;
        if (!shown.starts_with('/'))
            shown = PathUtil::join(PathUtil::parent(trash), shown);
        if (error == ENOENT)
            throw TrashError(
                TrashError::Reason::missingLinkTarget, error, "the Trash links to nothing: " + trash, shown);
        throwUnwritable(error, "open the Trash folder ", trash);
    }

    struct stat status {
    };

    if (::fstat(folder.get(), &status) != 0)
        throwUnwritable(errno, "fstat the Trash folder ", trash);
    resolved = kernelPath(folder.get(), PathUtil::resolved(trash).value_or(trash));
    // Whoever else can write there can take items out of the Trash or turn its folders into links.
    if (status.st_uid != ::geteuid())
        throw TrashError(TrashError::Reason::foreignOwner,
            EACCES,
            "the Trash links to a folder of another user: " + resolved,
            resolved);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw TrashError(TrashError::Reason::writableByOthers,
            EACCES,
            "the Trash links to a folder that others can write in: " + resolved,
            resolved);
    return folder;
}

std::string localDeletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char buffer[32] = {};
    if (localtime_r(&now, &local) == nullptr || std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local) == 0)
        throwError(EOVERFLOW, "deletion date");
    return buffer;
}

// At most `limit` bytes of `name`, never ending inside a UTF-8 character.
std::string fitted(const std::string &name, size_t limit)
{
    if (name.size() <= limit)
        return name;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

class NameCandidates
{
public:
    explicit NameCandidates(std::string name)
        : m_name(std::move(name))
    {
    }

    std::string operator()(int attempt)
    {
        if (attempt == 0)
            return fitted(m_name, maximumTrashNameBytes);
        std::string suffix(1, '.');
        if (attempt < sequentialAttempts) {
            suffix += std::to_string(attempt + 1);
        } else {
            if (!m_random) {
                std::random_device device;
                m_random.emplace(device());
            }
            std::uniform_int_distribution<unsigned> number(sequentialAttempts + 1, 999999999);
            suffix += std::to_string(number(*m_random));
        }
        std::string candidate = fitted(m_name, maximumTrashNameBytes - suffix.size());
        candidate += suffix;
        return candidate;
    }

private:
    std::string m_name;
    std::optional<std::mt19937> m_random;
};

// The item to move: an entry of an open folder.
struct Source {
    FileDescriptor folder; // held open until the move is settled: the item may have to go back into it
    int parent = -1;
    std::string name;
    // What the info file records.
    std::string path;
    FileID fileID;
    dev_t device = 0;
    // Checked moves only: the item must still be this one when it is renamed.
    bool checked = false;
};

// The identity of `name` in `parent` now, against what a checked move expects.
void expectSameItem(const Source &source)
{
    const std::optional<EntryStatus> now = DirectoryReader::status(source.parent, source.name.c_str());
    if (!now) {
        if (errno == ENOENT)
            throw ItemChanged(SafetyViolation::missing, source.path);
        throwError(errno, "status of ", source.path);
    }
    if (now->stat.kind == FileKind::symlink)
        throw ItemChanged(SafetyViolation::isSymlink, source.path);
    if (now->stat.fileID != source.fileID)
        throw ItemChanged(SafetyViolation::identityChanged, source.path);
}

bool canWriteIn(int folder, const char *name)
{
    return ::faccessat(folder, name, W_OK | X_OK, AT_EACCESS) == 0;
}

// Puts an entry of the Trash back at its place; false when that place is taken again or the rename fails.
bool putBack(int filesFolder, const std::string &trashName, const Source &source)
{
    return NoReplaceRename::renameAt(filesFolder, trashName.c_str(), source.parent, source.name.c_str()) == 0;
}

} // namespace

// A move between its rename and its last look. A mount made below the item while it moved came along with it, live:
// emptying the Trash would delete what is mounted there. A mount call that found its place in the item before the
// move can still be on its way and land in the Trash after the first look, later still when its thread was kept from
// running on a busy machine: two more looks, a moment and a little longer later, see it.
struct SettlingMove::State {
    HomeTrash home;
    Source source;
    std::string trashName;
    std::string infoName;
    std::string moved; // its path in the Trash
    std::string entry; // the same, as the mount table writes it
    bool sameItem = true;
    std::optional<bool> holdsMount;
    std::size_t looks = 0;
    Clock::time_point lastLook;
    bool finished = false;

    void look()
    {
        holdsMount = MountTable::holdsMountPoint(entry);
        lastLook = Clock::now();
        ++looks;
    }

    std::optional<Clock::time_point> nextLook() const
    {
        if (finished || holdsMount != false || looks > std::size(mountSettleTimes))
            return std::nullopt;
        return lastLook + mountSettleTimes[looks - 1];
    }

    std::string settle()
    {
        const int filesFolder = home.files.get();
        if (sameItem && holdsMount == false)
            return moved;
        // Something took the item's place between the last look and the rename, or it holds a mount now: it goes
        // back where it was.
        if (putBack(filesFolder, trashName, source)) {
            ::unlinkat(home.info.get(), infoName.c_str(), 0);
            const SafetyViolation violation = holdsMount == true ? SafetyViolation::containsMountPoint
                : !sameItem                                      ? SafetyViolation::identityChanged
                                                                 : SafetyViolation::unreadable;
            throw ItemChanged(violation, source.path);
        }
        // Its place is taken again: it stays in the Trash under an info file that names where it came from.
        if (holdsMount == true)
            throw MountedInTrash(moved);
        return moved;
    }
};

namespace
{

SettlingMove beginMove(Source source, const UserFolders &folders, const MoveHooks &hooks)
{
    HomeTrash home = openHomeTrash(folders);
    const std::string &trash = home.path;
    const int trashFolder = home.folder.get();
    const int filesFolder = home.files.get();
    const int infoFolder = home.info.get();

    struct stat files {
    };

    if (::fstat(filesFolder, &files) != 0)
        throwUnwritable(errno, "fstat the Trash folder ", trash);
    // A rename cannot cross file systems, and copying is never an option: the item would be deleted afterwards.
    if (files.st_dev != source.device)
        throwTrashError(
            TrashError::Reason::otherDrive, EXDEV, "the item is not on the Trash's file system: ", source.path);
    // Moving the Trash's own folders into it would leave a Trash without its files or info folder.
    for (const int folder : {trashFolder, filesFolder, infoFolder}) {
        struct stat own {
        };

        if (::fstat(folder, &own) == 0 && fileIDOf(own) == source.fileID)
            throwError(EINVAL, "the Trash cannot be moved into itself: ", source.path);
    }

    const std::string info =
        "[Trash Info]\nPath=" + encodePath(source.path) + "\nDeletionDate=" + localDeletionDate() + "\n";
    NameCandidates candidates(source.name);
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        const std::string trashName = candidates(attempt);
        const std::string infoName = trashName + ".trashinfo";
        FileDescriptor infoFile(
            ::openat(infoFolder, infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen()) {
            if (errno == EEXIST)
                continue;
            throwUnwritable(errno, "create the Trash info file ", infoName);
        }
        try {
            FileIO::writeAll(infoFile.get(), info, trash + "/info/" + infoName);
            infoFile.closeChecked();
        } catch (const std::system_error &error) {
            ::unlinkat(infoFolder, infoName.c_str(), 0);
            throwUnwritable(error.code().value(), "write the Trash info file ", infoName);
        }
        const auto dropInfo = [&] {
            ::unlinkat(infoFolder, infoName.c_str(), 0);
        };

        if (source.checked) {
            // As late as possible: the parent folder is held open, so only a swap inside it can still intervene.
            try {
                expectSameItem(source);
            } catch (...) {
                dropInfo();
                throw;
            }
        }
        if (hooks.beforeRename)
            hooks.beforeRename();
        if (NoReplaceRename::renameAt(source.parent, source.name.c_str(), filesFolder, trashName.c_str()) == 0) {
            if (hooks.afterRename)
                hooks.afterRename();
            auto state = std::make_unique<SettlingMove::State>();
            state->moved = trash + "/files/" + trashName;
            const std::optional<EntryStatus> landed = DirectoryReader::status(filesFolder, trashName.c_str());
            state->sameItem = !source.checked || !landed || landed->stat.fileID == source.fileID;
            // The table names the entry by the kernel's path of the Trash.
            state->entry = kernelPath(filesFolder, trash + "/files") + "/" + trashName;
            state->trashName = trashName;
            state->infoName = infoName;
            state->home = std::move(home);
            state->source = std::move(source);
            state->look();
            return SettlingMove(std::move(state));
        }
        const int error = errno;
        dropInfo();
        // An entry in files/ without its info file: leave it alone and take the next name.
        if (error == EEXIST)
            continue;
        if (error == EXDEV)
            throwTrashError(
                TrashError::Reason::otherDrive, error, "the item is on another mount than the Trash: ", source.path);
        if (source.checked && error == ENOENT)
            throw ItemChanged(SafetyViolation::missing, source.path);
        if ((error == EACCES || error == EPERM || error == EROFS) && !canWriteIn(trashFolder, "files"))
            throwUnwritable(error, "move into the Trash folder ", trash + "/files");
        throwError(error, "move to the Trash: ", source.path);
    }
    throwError(EEXIST, "every name tried in the Trash is taken: ", source.name);
}

} // namespace

// The open does not tell a link in the last place from a file: each component is looked at.
SafetyViolation blockedWay(int root, const std::string &relative)
{
    FileDescriptor folder(::dup(root));
    size_t start = 0;
    while (folder.isOpen() && start < relative.size()) {
        const size_t slash = relative.find('/', start);
        const size_t end = slash == std::string::npos ? relative.size() : slash;
        const std::string name = relative.substr(start, end - start);
        start = end + 1;
        const std::optional<EntryStatus> status = DirectoryReader::status(folder.get(), name.c_str());
        if (status && status->stat.kind == FileKind::symlink)
            return SafetyViolation::symlinkInPath;
        if (!status || status->stat.kind != FileKind::directory)
            return SafetyViolation::missing;
        folder = FileDescriptor(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return SafetyViolation::missing;
}

namespace
{

// Opens the scan location one component at a time from "/", never following a link.
FileDescriptor openScanRoot(const std::string &root, const std::string &path)
{
    FileDescriptor top(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        throwError(errno, "open /");
    FileDescriptor fd(DirectoryReader::openComponentwise(top.get(), root.c_str() + 1));
    if (!fd.isOpen()) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            throw ItemChanged(SafetyViolation::outsideScanRoot, path);
        throwError(errno, "open the scan location ", root);
    }
    return fd;
}

} // namespace

HomeTrash openHomeTrash(const UserFolders &folders, bool create)
{
    const std::string trash = trashDirectory(folders);
    if (create) {
        try {
            FileIO::makeDirectories(folders.dataHome, 0700);
        } catch (const std::system_error &error) {
            throwUnwritable(error.code().value(), "create ", folders.dataHome);
        }
    }
    HomeTrash home;
    home.path = trash;

    struct stat status {
    };

    if (::lstat(trash.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        home.folder = openLinkedTrash(trash, home.path);
    else
        home.folder = openOrCreateFolder(AT_FDCWD, trash, trash, create);
    home.files = openOrCreateFolder(home.folder.get(), "files", home.path + "/files", create);
    home.info = openOrCreateFolder(home.folder.get(), "info", home.path + "/info", create);
    return home;
}

std::string trashDirectory(const UserFolders &folders)
{
    return folders.dataHome + "/Trash";
}

std::string filesDirectory(const UserFolders &folders)
{
    return trashDirectory(folders) + "/files";
}

std::string encodePath(std::string_view path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string moveToTrash(const std::string &requestedPath, const UserFolders &folders)
{
    const std::string path = itemPath(requestedPath);
    const std::string parentPath = PathUtil::parent(path);
    FileDescriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen())
        throwError(errno, "open ", parentPath);

    Source source;
    source.parent = parent.get();
    source.name = PathUtil::lastComponent(path);
    source.path = path;

    struct stat item {
    };

    if (::fstatat(parent.get(), source.name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0)
        throwError(errno, "lstat ", path);
    source.fileID = fileIDOf(item);
    source.device = item.st_dev;
    source.folder = std::move(parent);
    return beginMove(std::move(source), folders, {}).finish();
}

std::string moveToTrash(const CheckedItem &checked, const UserFolders &folders, const MoveHooks &hooks)
{
    return startMoveToTrash(checked, folders, hooks).finish();
}

SettlingMove startMoveToTrash(const CheckedItem &checked, const UserFolders &folders, const MoveHooks &hooks)
{
    const std::string path = itemPath(checked.path);
    const std::string root(PathUtil::withoutTrailingSlashes(checked.scanRoot));
    if (root.empty() || root[0] != '/' || !PathUtil::isStrictlyInside(path, root))
        throw ItemChanged(SafetyViolation::outsideScanRoot, path);

    const FileDescriptor rootFolder =
        root == "/" ? FileDescriptor(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) : openScanRoot(root, path);
    if (!rootFolder.isOpen())
        throwError(errno, "open /");
    const std::string relative = PathUtil::relativePath(path, root);
    const size_t slash = relative.rfind('/');
    FileDescriptor parent(slash == std::string::npos
            ? ::dup(rootFolder.get())
            : DirectoryReader::openBelow(rootFolder.get(), relative.substr(0, slash).c_str()));
    if (!parent.isOpen()) {
        switch (errno) {
        case EXDEV:
            throw ItemChanged(SafetyViolation::otherVolume, path);
        case ELOOP:
        case ENOENT:
        case ENOTDIR:
            throw ItemChanged(blockedWay(rootFolder.get(), relative.substr(0, slash)), path);
        default:
            throwError(errno, "open the folder of ", path);
        }
    }

    struct stat rootStatus {
    };

    struct stat parentStatus {
    };

    if (::fstat(rootFolder.get(), &rootStatus) != 0 || ::fstat(parent.get(), &parentStatus) != 0)
        throwError(errno, "fstat the folder of ", path);
    // Where openat2 is missing, the folders on the way are not checked for mount crossings.
    if (parentStatus.st_dev != rootStatus.st_dev)
        throw ItemChanged(SafetyViolation::otherVolume, path);

    Source source;
    source.parent = parent.get();
    source.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    source.path = path;
    source.fileID = checked.fileID;
    source.checked = true;
    const std::optional<EntryStatus> item = DirectoryReader::status(parent.get(), source.name.c_str());
    if (!item) {
        if (errno == ENOENT)
            throw ItemChanged(SafetyViolation::missing, path);
        throwError(errno, "status of ", path);
    }
    if (item->stat.kind == FileKind::symlink)
        throw ItemChanged(SafetyViolation::isSymlink, path);
    if (item->stat.fileID != checked.fileID)
        throw ItemChanged(SafetyViolation::identityChanged, path);
    if (item->device != rootStatus.st_dev)
        throw ItemChanged(SafetyViolation::otherVolume, path);
    if (isMountPoint(*item, rootStatus.st_dev))
        throw ItemChanged(SafetyViolation::containsMountPoint, path);
    source.device = item->device;
    source.folder = std::move(parent);
    return beginMove(std::move(source), folders, hooks);
}

SettlingMove::SettlingMove(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

SettlingMove::SettlingMove(SettlingMove &&) noexcept = default;

SettlingMove &SettlingMove::operator=(SettlingMove &&other) noexcept
{
    if (this != &other) {
        SettlingMove finishing(std::move(*this));
        m_state = std::move(other.m_state);
    }
    return *this;
}

SettlingMove::~SettlingMove()
{
    if (!m_state || m_state->finished)
        return;
    try {
        finish();
    } catch (...) {
        // Settled all the same: back where it was, or in the Trash with its info file.
    }
}

std::optional<SettlingMove::Clock::time_point> SettlingMove::nextLook() const
{
    return m_state ? m_state->nextLook() : std::nullopt;
}

void SettlingMove::lookIfDue(Clock::time_point now)
{
    const std::optional<Clock::time_point> due = nextLook();
    if (due && *due <= now)
        m_state->look();
}

std::string SettlingMove::finish()
{
    if (!m_state || m_state->finished)
        throw std::logic_error("the move is finished already");
    while (const std::optional<Clock::time_point> due = m_state->nextLook()) {
        std::this_thread::sleep_until(*due);
        m_state->look();
    }
    m_state->finished = true;
    return m_state->settle();
}

} // namespace quarnel::TrashMover
