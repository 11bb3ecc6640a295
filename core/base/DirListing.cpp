/*
 * Lists one folder level, either as names with their kinds or as names alone. Both entry points
 * open the folder through `openFolder` and collect the names with `readNames`. `read` then takes
 * each entry's status relative to the still open folder and answers failure with no children,
 * while `entryNames` answers it with absent.
 */
#include "core/base/DirListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel
{

namespace
{

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle openFolder(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *dir = fdopendir(fd);
    // `fdopendir` takes over the descriptor only on success; after a failure it must be closed
    // here.
    if (dir == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return DirHandle(dir);
}

// All names, or absent when reading stops with an error part-way: a partial listing could hide the one entry that
// matters (a protected file), so it is treated like no listing at all.
std::optional<std::vector<std::string>> readNames(DIR *dir)
{
    std::vector<std::string> names;
    for (;;) {
        // `readdir` returns null both at the end and on an error, and only `errno` tells them
        // apart, so it is cleared before each call.
        errno = 0;
        const dirent *entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                return std::nullopt;
            return names;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
}

} // namespace

DirListing DirListing::read(const std::string &path)
{
    DirListing listing{path, {}};
    DirHandle dir = openFolder(path);
    if (!dir)
        return listing;
    std::optional<std::vector<std::string>> names = readNames(dir.get());
    if (!names)
        return listing;
    // The descriptor still belongs to `dir`, which closes it on return, so it must not be closed
    // separately.
    const int fd = dirfd(dir.get());
    listing.children.reserve(names->size());
    for (std::string &name : *names) {
        struct stat status {
        };

        // An entry removed since the names were read fails here and is skipped, leaving the others
        // in place.
        if (fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        listing.children.push_back(Child{std::move(name), fileKindOf(status.st_mode)});
    }
    return listing;
}

std::optional<std::vector<std::string>> DirListing::entryNames(const std::string &path)
{
    DirHandle dir = openFolder(path);
    if (!dir)
        return std::nullopt;
    return readNames(dir.get());
}

} // namespace quarnel
