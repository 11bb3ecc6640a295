#pragma once

#include "core/cleanup/CleanupPlan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel
{

/// Why the safety guard refused to let an item be moved. A value, never thrown.
enum class SafetyViolation {
    missing,
    isSymlink,
    identityChanged,
    outsideScanRoot,
    otherVolume,
    symlinkInPath,
    protectedPath,
    ruleNoLongerMatches,
    unknownRule,
    unreadable,
    refusedLocation,
    appsOrTools,
    containsMountPoint,
};

/// The user text shown next to the skipped item ("No longer exists", …).
std::string_view description(SafetyViolation violation);

/// The last check of an item against the disk, just before it moves (and in a dry run): it must still be the folder
/// the scan found, inside an accepted scan location on the same volume, reached without symbolic links, not
/// protected, readable, still an artifact of its rule, and hold no mount point. Every call reads the disk afresh;
/// nothing is cached, nothing is written, nothing is thrown. Pure functions of their arguments and the disk, callable
/// from any thread.
namespace SafetyGuard
{

/// The first violation of `item`, or absent when it may be moved. `scanRoots` are the scan-location paths as the
/// caller has them; each is resolved with realpath, and those that do not resolve are left out (so none left means
/// `outsideScanRoot` for every item that exists). `home` is the home folder the location policy judges against.
/// Costs a few realpath and lstat calls, two folder listings, one rule match and one read of the mount table.
std::optional<SafetyViolation> check(
    const CleanupItem &item, const std::vector<std::string> &scanRoots, const std::string &home);

/// The scan locations resolved with realpath, in order; those that do not resolve are left out.
std::vector<std::string> resolveRoots(const std::vector<std::string> &scanRoots);

/// That the artifact is still the folder the scan found, reached without symbolic links from a root of
/// `resolvedRoots` (already resolved) on the same device: `missing`, `isSymlink`, `identityChanged`,
/// `outsideScanRoot`, `otherVolume` or `symlinkInPath`, or absent.
std::optional<SafetyViolation> checkIdentity(const Artifact &artifact, const std::vector<std::string> &resolvedRoots);

/// The root of `roots` that `path` lies strictly below (by whole components, as written, a trailing "/" allowed),
/// the longest when several do, the earlier on a tie; absent when none does. A path equal to a root is not inside
/// it. String tests only.
std::optional<std::string> containingScanRoot(std::string_view path, const std::vector<std::string> &roots);

} // namespace SafetyGuard

} // namespace quarnel
