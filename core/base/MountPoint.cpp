/*
 * Calls a folder a mount point when its device differs from its parent's or it is flagged as a
 * mount root.
 */
#include "core/base/MountPoint.h"

#include "core/base/PathUtil.h"

#include <fcntl.h>

namespace quarnel
{

bool isMountPoint(const EntryStatus &folder, dev_t outerDevice)
{
    return folder.stat.kind == FileKind::directory && (folder.device != outerDevice || folder.isMountRoot);
}

bool isMountPoint(const std::string &path)
{
    const auto status = DirectoryReader::status(AT_FDCWD, path.c_str());
    if (!status || status->stat.kind != FileKind::directory)
        return false;
    // For "/" the parent is "/" itself, so only the mount-root flag can answer true.
    const auto parent = DirectoryReader::status(AT_FDCWD, PathUtil::parent(path).c_str());
    if (!parent)
        return false;
    return isMountPoint(*status, parent->device);
}

} // namespace quarnel
