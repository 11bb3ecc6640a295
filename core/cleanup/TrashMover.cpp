#include "core/cleanup/TrashMover.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileIO.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::TrashMover
{

ItemChanged::ItemChanged(SafetyViolation violation, const std::string &path)
    : std::runtime_error(std::string(description(violation)) + ": " + path)
    , m_violation(violation)
{
}

TrashError::TrashError(Reason reason, int code, const std::string &what)
    : std::system_error(code != 0 ? code : EIO, std::generic_category(), what)
    , m_reason(reason)
{
}

namespace
{

// Sequential names first (NAME, NAME.2 ... NAME.64), as people expect them; then random numbers, so that a Trash
// holding hundreds of items of one name costs a bounded number of tries instead of a search through all of them.
constexpr int sequentialAttempts = 64;
constexpr int maximumAttempts = 128;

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

// Opens the folder `name` below `parent`, creating it when missing. A symbolic link or anything that is not a
// folder is refused (ENOTDIR): the Trash must not lead elsewhere.
FileDescriptor openOrCreateFolder(int parent, const std::string &name, const std::string &shownPath)
{
    for (int attempt = 0;; ++attempt) {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return FileDescriptor(fd);
        if (errno != ENOENT || attempt > 0)
            throwUnwritable(errno, "open ", shownPath);
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
            throwUnwritable(errno, "mkdir ", shownPath);
    }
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

std::string moveEntry(const Source &source, const std::string &dataHome)
{
    const std::string trash = dataHome + "/Trash";
    try {
        FileIO::makeDirectories(dataHome, 0700);
    } catch (const std::system_error &error) {
        throwUnwritable(error.code().value(), "create ", dataHome);
    }
    const FileDescriptor trashFolder = openOrCreateFolder(AT_FDCWD, trash, trash);
    const FileDescriptor filesFolder = openOrCreateFolder(trashFolder.get(), "files", trash + "/files");
    const FileDescriptor infoFolder = openOrCreateFolder(trashFolder.get(), "info", trash + "/info");

    struct stat files {
    };

    if (::fstat(filesFolder.get(), &files) != 0)
        throwUnwritable(errno, "fstat the Trash folder ", trash);
    // A rename cannot cross file systems, and copying is never an option: the item would be deleted afterwards.
    if (files.st_dev != source.device)
        throwTrashError(
            TrashError::Reason::otherDrive, EXDEV, "the item is not on the Trash's file system: ", source.path);
    // Moving the Trash's own folders into it would leave a Trash without its files or info folder.
    for (const int folder : {trashFolder.get(), filesFolder.get(), infoFolder.get()}) {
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
            ::openat(infoFolder.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen()) {
            if (errno == EEXIST)
                continue;
            throwUnwritable(errno, "create the Trash info file ", infoName);
        }
        try {
            FileIO::writeAll(infoFile.get(), info, trash + "/info/" + infoName);
            infoFile.closeChecked();
        } catch (const std::system_error &error) {
            ::unlinkat(infoFolder.get(), infoName.c_str(), 0);
            throwUnwritable(error.code().value(), "write the Trash info file ", infoName);
        }
        const auto dropInfo = [&] {
            ::unlinkat(infoFolder.get(), infoName.c_str(), 0);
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
        if (::renameat2(source.parent, source.name.c_str(), filesFolder.get(), trashName.c_str(), RENAME_NOREPLACE)
            == 0) {
            const std::string moved = trash + "/files/" + trashName;
            if (!source.checked)
                return moved;
            const std::optional<EntryStatus> landed = DirectoryReader::status(filesFolder.get(), trashName.c_str());
            if (!landed || landed->stat.fileID == source.fileID)
                return moved;
            // Something took the item's place between the last look and the rename: it goes back where it was.
            if (::renameat2(filesFolder.get(), trashName.c_str(), source.parent, source.name.c_str(), RENAME_NOREPLACE)
                == 0) {
                dropInfo();
                throw ItemChanged(SafetyViolation::identityChanged, source.path);
            }
            // Its place is taken again: it stays in the Trash under an info file that names where it came from.
            return moved;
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
        if ((error == EACCES || error == EPERM || error == EROFS) && !canWriteIn(trashFolder.get(), "files"))
            throwUnwritable(error, "move into the Trash folder ", trash + "/files");
        throwError(error, "move to the Trash: ", source.path);
    }
    throwError(EEXIST, "every name tried in the Trash is taken: ", source.name);
}

// Why the folders below `root` down to `relative` cannot be opened: a symbolic link on the way, or a folder that is
// gone or no longer a folder (the open does not tell a link in the last place from a file).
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
    const FileDescriptor parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
    return moveEntry(source, folders.dataHome);
}

std::string moveToTrash(const CheckedItem &checked, const UserFolders &folders)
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
    const FileDescriptor parent(slash == std::string::npos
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
    return moveEntry(source, folders.dataHome);
}

} // namespace quarnel::TrashMover
