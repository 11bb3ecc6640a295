#pragma once

#include <optional>
#include <string>
#include <unordered_set>

/// Decides which folders may be scan locations, and so which may ever be cleaned: never a whole disk, a home folder,
/// system folders, another volume than the home folder, cloud-synced folders, or installed applications and tools.
/// Every answer is computed from the file system at the time of the call (a few string tests, two realpath calls and
/// a few lstat/statx calls), so it is cheap enough for the GUI thread; any thread may call. Nothing here fails: what
/// cannot be resolved is judged by its string, and what cannot be examined makes its test not hold.
namespace quarnel::LocationPolicy
{

/// Why a folder may not be a scan location, in the order the tests run.
enum class Refusal {
    volumeRoot, // "/" or the root of a mount (bind mounts included)
    homeFolder, // "/home", "/Users", a folder directly in one of them, or the user's own home folder
    systemFolder, // a protected system path, a folder inside "/System", or the home folder's "Library"
    otherVolume, // on another device than the home folder (also when the home folder cannot be examined)
    syncedFolder, // synchronised by a cloud service
    appsOrTools, // holds or lies inside installed applications or tools, or an application bundle
};

/// The first refusal that applies to `path` for the user whose home folder is `home`, or absent when the folder may
/// be a scan location. Both are resolved with realpath first; a path that does not resolve (it does not exist) is
/// judged by its string alone and may be accepted.
std::optional<Refusal> refusal(const std::string &path, const std::string &home);

/// The system paths that are refused as such (compared exactly, before and after resolving).
const std::unordered_set<std::string> &protectedPaths();

/// True when the path lies inside a folder of installed applications or tools: inside "/usr", "/opt", "/snap", …
/// (not the folder itself), in or inside the home folder's "Applications", inside its "Library", or in a hidden
/// folder at the top of the home folder. Compared in lower case; the strings are not resolved.
bool isAppsOrTools(const std::string &path, const std::string &home);

/// True when the path or one of its ancestors is an application bundle (see `isAppBundle`).
bool isInsideAppBundle(const std::string &path);

/// True when the folder's name ends in ".app" in any case, with at least one character before it, and it holds an
/// entry "Contents/Info.plist" of any kind.
bool isAppBundle(const std::string &path);

/// True when the path is, or lies inside, a folder that a cloud service synchronises, judged by its name: the home
/// folder's "Library/Mobile Documents" and "Library/CloudStorage", and top-level home folders named "Dropbox",
/// "Dropbox (…", "Google Drive" or "OneDrive…". Exact comparisons. This platform has no per-folder sync attribute.
bool isSyncedFolder(const std::string &path, const std::string &home);

} // namespace quarnel::LocationPolicy
