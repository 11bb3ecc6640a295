/*
 * Puts a folder through an ordered chain of tests and answers with the first one that objects.
 * `refusal` resolves the folder and the home folder once and hands the results down, while the
 * public predicates take their strings as given, so a direct caller has to resolve them
 * beforehand. Some tests compare strings only and others look at the disk. No answer is remembered
 * between calls; the state they share is constant tables.
 */
#include "core/scan/LocationPolicy.h"

#include "core/base/FileStat.h"
#include "core/base/MountPoint.h"
#include "core/base/PathUtil.h"
#include "core/base/TextCase.h"

#include <array>
#include <string_view>

namespace quarnel::LocationPolicy
{

namespace
{

// The folders that hold every user's home folder.
constexpr std::array<std::string_view, 2> homeParents = {"/Users", "/home"};

// The tables below are never destroyed: a check left behind on a share that stopped answering may still read them
// while the process ends.
const std::array<std::string, 12> &appsOrToolsFolders()
{
    // Lowered once, on first use, because `isAppsOrTools` lowers the path before comparing:
    // "/Applications" as listed could never match there.
    static const auto *const folders = new std::array<std::string, 12>([] {
        std::array<std::string, 12> lowered;
        const std::array<std::string_view, 12> listed = {"/Applications",
            "/Library",
            "/usr",
            "/bin",
            "/sbin",
            "/opt",
            "/etc",
            "/private/etc",
            "/snap",
            "/nix",
            "/home/linuxbrew",
            "/var/lib/flatpak"};
        for (size_t i = 0; i < listed.size(); ++i)
            lowered[i] = lowercased(listed[i]);
        return lowered;
    }());
    return *folders;
}

// Matches the whole string, so "/home/ann" is not a match itself; `refusal` catches it by passing
// its parent.
bool isHomeParent(std::string_view path)
{
    for (std::string_view parent : homeParents) {
        if (path == parent)
            return true;
    }
    return false;
}

// At least five characters, the last four being ".app" in any case.
bool hasBundleName(const std::string &name)
{
    size_t characters = 0;
    for (unsigned char byte : name) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "é.app" is
        // six bytes but five characters.
        if ((byte & 0xC0) != 0x80)
            ++characters;
    }
    return characters >= 5 && lowercased(name).ends_with(".app");
}

bool hasInfoPlist(const std::string &folder)
{
    return FileStat::lstat(PathUtil::join(folder, "Contents/Info.plist")).has_value();
}

} // namespace

const std::unordered_set<std::string> &protectedPaths()
{
    static const auto *const paths = new std::unordered_set<std::string>{
        "/Applications",
        "/Library",
        "/System",
        "/private",
        "/usr",
        "/bin",
        "/sbin",
        "/opt",
        "/cores",
        "/Volumes",
        "/etc",
        "/var",
        "/tmp",
        // This platform's own.
        "/root",
        "/proc",
        "/sys",
        "/dev",
        "/run",
        "/boot",
        "/srv",
        "/mnt",
        "/media",
        "/lib",
        "/lib32",
        "/lib64",
        "/snap",
        "/nix",
    };
    return *paths;
}

std::optional<Refusal> refusal(const std::string &path, const std::string &home)
{
    // A link is judged by its target: one in the home folder that leads to "/usr" is refused like
    // "/usr" itself.
    const std::string r = PathUtil::resolved(path).value_or(path);
    const std::string h = PathUtil::resolved(home).value_or(home);

    if (r == "/")
        return Refusal::volumeRoot;
    if (isHomeParent(r) || r == h || isHomeParent(PathUtil::parent(r)))
        return Refusal::homeFolder;
    // The unresolved string is tested too: where "/bin" is a link to "/usr/bin", the resolved path
    // is not in the table.
    if (protectedPaths().contains(r) || protectedPaths().contains(path))
        return Refusal::systemFolder;
    if (PathUtil::isStrictlyInside(r, "/System"))
        return Refusal::systemFolder;
    if (r == PathUtil::join(h, "Library"))
        return Refusal::systemFolder;
    // Comes before the device comparison, which a bind mount of a folder on the home folder's own
    // device would pass.
    if (quarnel::isMountPoint(r))
        return Refusal::volumeRoot;
    if (const auto status = FileStat::lstat(r)) {
        const auto homeStatus = FileStat::lstat(h);
        if (!homeStatus || homeStatus->fileID.device != status->fileID.device)
            return Refusal::otherVolume;
    }
    if (isSyncedFolder(r, h))
        return Refusal::syncedFolder;
    if (isAppsOrTools(r, h) || isInsideAppBundle(r))
        return Refusal::appsOrTools;
    return std::nullopt;
}

bool isAppsOrTools(const std::string &path, const std::string &home)
{
    const std::string p = lowercased(path);
    const std::string hl = lowercased(home);
    for (const std::string &folder : appsOrToolsFolders()) {
        if (PathUtil::isStrictlyInside(p, folder))
            return true;
    }
    if (PathUtil::isSameOrInside(p, PathUtil::join(hl, "applications")))
        return true;
    // Strict, as `refusal` has already answered for "Library" itself; no earlier test names
    // "Applications", so that one includes the folder.
    if (PathUtil::isStrictlyInside(p, PathUtil::join(hl, "library")))
        return true;
    // Looks at the start of the relative path only: ".cargo/bin" qualifies, "src/.cache" does not.
    return PathUtil::isStrictlyInside(p, hl) && PathUtil::relativePath(p, hl).starts_with('.');
}

bool isInsideAppBundle(const std::string &path)
{
    // Grows one component at a time, each with a "/" in front, so the path is taken as absolute.
    // For "/a/B.app/c" the candidates are "/a", "/a/B.app" and, if that is no bundle,
    // "/a/B.app/c". The name is tested first, which spares an lstat for ordinary components.
    std::string ancestor;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        // False for the empty component before a leading slash or between doubled ones.
        if (slash > start) {
            const std::string component = path.substr(start, slash - start);
            ancestor += '/';
            ancestor += component;
            if (hasBundleName(component) && hasInfoPlist(ancestor))
                return true;
        }
        start = slash + 1;
    }
    return false;
}

bool isAppBundle(const std::string &path)
{
    return hasBundleName(PathUtil::lastComponent(path)) && hasInfoPlist(path);
}

bool isSyncedFolder(const std::string &path, const std::string &home)
{
    for (std::string_view synced : {"Library/Mobile Documents", "Library/CloudStorage"}) {
        if (PathUtil::isSameOrInside(path, PathUtil::join(home, synced)))
            return true;
    }
    if (!PathUtil::isStrictlyInside(path, home))
        return false;
    const std::string relative = PathUtil::relativePath(path, home);
    // Without a slash, `find` gives npos and the whole string is taken. The view points into
    // `relative`, which must therefore stay a named variable.
    const std::string_view first = std::string_view(relative).substr(0, relative.find('/'));
    return first == "Dropbox" || first.starts_with("Dropbox (") || first == "Google Drive"
        || first.starts_with("OneDrive");
}

} // namespace quarnel::LocationPolicy
