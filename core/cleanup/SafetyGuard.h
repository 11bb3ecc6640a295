#pragma once

#include "core/cleanup/CleanupPlan.h"

#include <chrono>
#include <optional>
#include <set>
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
    locationNotAnswering,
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

/// How long the checks of one item may take before its scan location counts as not answering (a share whose server
/// went away): far more than they take on a disk with a long queue.
inline constexpr std::chrono::milliseconds answerBound{3000};

/// The scan locations (as the caller wrote them) that did not answer within the bound during one cleanup, so that
/// their later items are refused at once instead of each waiting the bound again. One cleanup's, one thread's.
using UnansweredLocations = std::set<std::string>;

/// What the guard found for one item.
struct Verdict {
    /// The first violation; absent when the item may be moved.
    std::optional<SafetyViolation> violation;
    /// The scan location the item was checked in, resolved; empty when it has a violation.
    std::string scanRoot;
};

/// The item checked against its own scan locations only: those of `scanRoots` (the paths as the caller has them)
/// that lie on its path as written, so that a location elsewhere, which may be a share that stopped answering, is
/// never touched. Each of them is resolved with realpath, and those that do not resolve are left out (so none left
/// means `outsideScanRoot` for every item that exists); a location written through a link counts only once the caller
/// resolved it. `home` is the home folder the location policy judges against.
///
/// Every look at the disk runs on a thread of its own, left behind when it does not answer within `bound`
/// (`DetachedThreads::callEachWithin`): the item is then refused with `locationNotAnswering`, its locations are added
/// to `unanswered`, and any later item of one of them is refused at once. Costs one thread, a few realpath and lstat
/// calls, two folder listings, one rule match and one read of the mount table.
Verdict judge(const CleanupItem &item,
    const std::vector<std::string> &scanRoots,
    const std::string &home,
    UnansweredLocations &unanswered,
    std::chrono::milliseconds bound = answerBound);

/// The violation of `judge` on its own, for one item.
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
