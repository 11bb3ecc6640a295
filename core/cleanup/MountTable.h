#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Where other file systems and bind mounts are attached below a folder. A folder holding one must never go to the
/// Trash: emptying the Trash would delete what is mounted there, which the scan never measured.
namespace quarnel::MountTable
{

/// The kernel's table of this process's mounts.
inline constexpr const char *systemTable = "/proc/self/mountinfo";

/// The mount points of a mountinfo table (fifth field of each line), with the kernel's octal escapes ("\040" for a
/// space) decoded. Lines with fewer fields are skipped.
std::vector<std::string> parseMountPoints(std::string_view table);

/// Whether a mount point lies at or below the absolute `path` (a mount at `path` itself counts), from the table at
/// `tablePath`. Where the table cannot be read, the folder is walked instead (without following links) for
/// subfolders on another device or at the root of a mount. Absent when neither can tell: the table is unreadable
/// and a folder on the way cannot be opened or listed. A path that is no folder holds a mount only if it is one.
std::optional<bool> holdsMountPoint(const std::string &path, const std::string &tablePath = systemTable);

} // namespace quarnel::MountTable
