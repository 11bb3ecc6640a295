#include "core/cleanup/TrashMover.h"

#include "core/base/Environment.h"
#include "core/base/FileIO.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarnel::TrashMover
{

namespace
{

// Sequential names first (NAME, NAME.2 ... NAME.64), as people expect them; then random numbers, so that a Trash
// holding hundreds of items of one name costs a bounded number of tries instead of a search through all of them.
constexpr int sequentialAttempts = 64;
constexpr int maximumAttempts = 128;

using FileIO::throwError;

// The path without trailing "/", checked to be absolute and to name an item.
std::string itemPath(const std::string &path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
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
            throwError(errno, "open ", shownPath);
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
            throwError(errno, "mkdir ", shownPath);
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
            return m_name;
        if (attempt < sequentialAttempts)
            return m_name + "." + std::to_string(attempt + 1);
        if (!m_random) {
            std::random_device device;
            m_random.emplace(device());
        }
        std::uniform_int_distribution<unsigned> number(sequentialAttempts + 1, 999999999);
        return m_name + "." + std::to_string(number(*m_random));
    }

private:
    std::string m_name;
    std::optional<std::mt19937> m_random;
};

} // namespace

std::string trashDirectory()
{
    return Environment::dataHome() + "/Trash";
}

std::string filesDirectory()
{
    return trashDirectory() + "/files";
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

std::string moveToTrash(const std::string &requestedPath)
{
    const std::string path = itemPath(requestedPath);
    const std::string name = path.substr(path.rfind('/') + 1);

    struct stat item {
    };

    if (::lstat(path.c_str(), &item) != 0)
        throwError(errno, "lstat ", path);

    const std::string dataHome = Environment::dataHome();
    const std::string trash = dataHome + "/Trash";
    FileIO::makeDirectories(dataHome, 0700);
    const FileDescriptor trashFolder = openOrCreateFolder(AT_FDCWD, trash, trash);
    const FileDescriptor filesFolder = openOrCreateFolder(trashFolder.get(), "files", trash + "/files");
    const FileDescriptor infoFolder = openOrCreateFolder(trashFolder.get(), "info", trash + "/info");

    struct stat files {
    };

    if (::fstat(filesFolder.get(), &files) != 0)
        throwError(errno, "fstat the Trash folder ", trash);
    // A rename cannot cross file systems, and copying is never an option: the item would be deleted afterwards.
    if (files.st_dev != item.st_dev)
        throwError(EXDEV, "the item is not on the Trash's file system: ", path);
    // Moving the Trash's own folders into it would leave a Trash without its files or info folder.
    for (const int folder : {trashFolder.get(), filesFolder.get(), infoFolder.get()}) {
        struct stat own {
        };

        if (::fstat(folder, &own) == 0 && own.st_dev == item.st_dev && own.st_ino == item.st_ino)
            throwError(EINVAL, "the Trash cannot be moved into itself: ", path);
    }

    const std::string info = "[Trash Info]\nPath=" + encodePath(path) + "\nDeletionDate=" + localDeletionDate() + "\n";
    NameCandidates candidates(name);
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        const std::string trashName = candidates(attempt);
        const std::string infoName = trashName + ".trashinfo";
        FileDescriptor infoFile(
            ::openat(infoFolder.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!infoFile.isOpen()) {
            if (errno == EEXIST)
                continue;
            throwError(errno, "create the Trash info file ", infoName);
        }
        try {
            FileIO::writeAll(infoFile.get(), info, trash + "/info/" + infoName);
            infoFile.closeChecked();
        } catch (...) {
            ::unlinkat(infoFolder.get(), infoName.c_str(), 0);
            throw;
        }

        if (::renameat2(AT_FDCWD, path.c_str(), filesFolder.get(), trashName.c_str(), RENAME_NOREPLACE) == 0)
            return trash + "/files/" + trashName;
        const int error = errno;
        ::unlinkat(infoFolder.get(), infoName.c_str(), 0);
        // An entry in files/ without its info file: leave it alone and take the next name.
        if (error == EEXIST)
            continue;
        throwError(error, "move to the Trash: ", path);
    }
    throwError(EEXIST, "every name tried in the Trash is taken: ", name);
}

} // namespace quarnel::TrashMover
