#pragma once

#include "core/base/DirectoryReader.h"

#include <string>
#include <sys/types.h>

namespace quarnel
{

/// True when `folder` is a folder that lies on another device than `outerDevice` (its parent's, or the start of a
/// walk) or is the root of a mount: bind mounts keep the device, so only the mount-root attribute shows them. Walks
/// neither list nor enter such a folder below their start.
bool isMountPoint(const EntryStatus &folder, dev_t outerDevice);

/// The same test for the folder at `path` (not followed if a link) against its parent folder. False for anything
/// that is not a folder and when either status cannot be read.
bool isMountPoint(const std::string &path);

} // namespace quarnel
