/*
 * Answers whether a mount lies at or below a folder. The mount table is parsed into decoded paths
 * that are compared with the folder; when the table cannot be read, the folder tree is walked
 * instead. The walk says true at the first mount it meets, and false only when nothing on its way
 * was unreadable, so callers must keep an absent answer apart from false.
 */
#include "core/cleanup/MountTable.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileIO.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <system_error>
#include <utility>

namespace quarnel::MountTable
{

namespace
{

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash in mount points as a backslash and three octal digits.
std::string unescaped(std::string_view field)
{
    std::string result;
    result.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) && isOctalDigit(field[i + 2])
            && isOctalDigit(field[i + 3])) {
            // "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a space.
            result +=
                static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

std::optional<std::string> readTable(const std::string &tablePath)
{
    FileDescriptor fd(::open(tablePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.isOpen())
        return std::nullopt;
    try {
        return FileIO::readAll(fd.get(), tablePath);
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}

// Walks the folder for a subfolder on another device or at the root of a mount. Absent when some folder could not
// be read and none was found.
std::optional<bool> walkFindsMount(const std::string &path)
{
    const std::optional<EntryStatus> start = DirectoryReader::status(AT_FDCWD, path.c_str());
    if (!start)
        return std::nullopt;
    // Asked before the kind of the path, since a plain file can be a mount point too.
    if (isMountPoint(path))
        return true;
    if (start->stat.kind != FileKind::directory)
        return false;
    FileDescriptor root(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!root.isOpen())
        return std::nullopt;

    bool complete = true;
    // Paths still to visit, relative to `root`. Each is opened from there, so a deep tree does not
    // hold a descriptor open per level.
    std::vector<std::string> pending{"."};
    while (!pending.empty()) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        FileDescriptor folder(DirectoryReader::openBelow(root.get(), relative.c_str()));
        if (!folder.isOpen()) {
            // A crossing refused on the way down is a mount.
            if (errno == EXDEV)
                return true;
            // The walk goes on, because a mount found elsewhere still settles the answer as true.
            complete = false;
            continue;
        }
        int error = 0;
        const std::vector<DirectoryReader::Entry> entries = DirectoryReader::list(folder.get(), error);
        if (error != 0)
            complete = false;
        for (const DirectoryReader::Entry &entry : entries) {
            // Some file systems report no entry type; the status below then decides.
            if (entry.type != DT_DIR && entry.type != DT_UNKNOWN)
                continue;
            const std::optional<EntryStatus> status = DirectoryReader::status(folder.get(), entry.name.c_str());
            if (!status) {
                complete = false;
                continue;
            }
            if (status->stat.kind != FileKind::directory)
                continue;
            if (isMountPoint(*status, start->device))
                return true;
            pending.push_back(relative == "." ? entry.name : relative + "/" + entry.name);
        }
    }
    if (!complete)
        return std::nullopt;
    return false;
}

} // namespace

std::vector<std::string> parseMountPoints(std::string_view table)
{
    std::vector<std::string> points;
    while (!table.empty()) {
        const size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);

        // Fields: mount id, parent id, major:minor, root, mount point, ...
        std::string_view field;
        int index = 0;
        // Empty fields are not counted, so `index` reaches 5 just when `field` holds the fifth
        // one: "36 25 0:32 / /mnt/a rw" stops at "/mnt/a".
        while (index <= 4 && !line.empty()) {
            const size_t space = line.find(' ');
            field = line.substr(0, space);
            line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
            if (!field.empty())
                ++index;
        }
        if (index == 5)
            points.push_back(unescaped(field));
    }
    return points;
}

std::optional<bool> holdsMountPoint(const std::string &path, const std::string &tablePath)
{
    const std::optional<std::string> table = readTable(tablePath);
    if (!table)
        return walkFindsMount(path);
    for (const std::string &point : parseMountPoints(*table)) {
        // The order of the arguments matters: for "/home/a/build", a mount at "/home/a/build/x"
        // counts and one at "/home" does not.
        if (PathUtil::isSameOrInside(point, path))
            return true;
    }
    return false;
}

} // namespace quarnel::MountTable
