#include "core/cleanup/NoReplaceRename.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace quarnel::NoReplaceRename
{

int renameAt(int fromFolder, const char *fromName, int toFolder, const char *toName)
{
    if (::renameat2(fromFolder, fromName, toFolder, toName, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;

    // The flag may be what was refused, or the rename itself (a folder into itself): the plain rename tells which.
    struct stat target {
    };

    if (::fstatat(toFolder, toName, &target, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(fromFolder, fromName, toFolder, toName);
}

} // namespace quarnel::NoReplaceRename
