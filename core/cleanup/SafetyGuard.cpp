#include "core/cleanup/SafetyGuard.h"

#include "core/base/DetachedThreads.h"
#include "core/base/DirectoryReader.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/MountTable.h"
#include "core/rules/RuleCatalog.h"
#include "core/rules/RuleMatcher.h"
#include "core/rules/SafetyPolicy.h"
#include "core/scan/LocationPolicy.h"

#include <algorithm>

namespace quarnel
{

std::string_view description(SafetyViolation violation)
{
    switch (violation) {
    case SafetyViolation::missing:
        return "No longer exists";
    case SafetyViolation::isSymlink:
        return "Is a symbolic link";
    case SafetyViolation::identityChanged:
        return "Was replaced since the scan";
    case SafetyViolation::outsideScanRoot:
        return "Is not inside a scan location";
    case SafetyViolation::otherVolume:
        return "Is on a different drive than its scan location";
    case SafetyViolation::symlinkInPath:
        return "Path goes through a symbolic link";
    case SafetyViolation::protectedPath:
        return "Is a protected path";
    case SafetyViolation::ruleNoLongerMatches:
        return "No longer matches its cleanup rule";
    case SafetyViolation::unknownRule:
        return "Unknown cleanup rule";
    case SafetyViolation::unreadable:
        return "Contents can't be read";
    case SafetyViolation::refusedLocation:
        return "Its scan location is one Quarnel doesn't scan";
    case SafetyViolation::appsOrTools:
        return "Is inside an app or a folder of installed tools";
    case SafetyViolation::containsMountPoint:
        return "Contains another drive or a mounted folder";
    case SafetyViolation::locationNotAnswering:
        return "Its scan location isn't answering";
    }
    return "Unknown cleanup rule";
}

namespace SafetyGuard
{

namespace
{

// True when the path resolves to itself: no component is a symbolic link, ".", ".." or missing.
bool resolvesToItself(const std::string &path)
{
    const std::optional<std::string> real = PathUtil::resolved(path);
    return real && *real == path;
}

} // namespace

std::optional<std::string> containingScanRoot(std::string_view path, const std::vector<std::string> &roots)
{
    const std::string *best = nullptr;
    for (const std::string &root : roots) {
        // Strictly longer only, so the earlier of two equal roots stays.
        if (PathUtil::isStrictlyInside(path, root) && (best == nullptr || root.size() > best->size()))
            best = &root;
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

std::vector<std::string> resolveRoots(const std::vector<std::string> &scanRoots)
{
    std::vector<std::string> roots;
    roots.reserve(scanRoots.size());
    for (const std::string &path : scanRoots) {
        if (std::optional<std::string> real = PathUtil::resolved(path))
            roots.push_back(std::move(*real));
    }
    return roots;
}

std::optional<SafetyViolation> checkIdentity(const Artifact &artifact, const std::vector<std::string> &resolvedRoots)
{
    const std::optional<FileStat> status = FileStat::lstat(artifact.path);
    if (!status)
        return SafetyViolation::missing;
    if (status->kind == FileKind::symlink)
        return SafetyViolation::isSymlink;
    if (status->fileID != artifact.fileID)
        return SafetyViolation::identityChanged;

    const std::optional<std::string> root = containingScanRoot(artifact.path, resolvedRoots);
    if (!root)
        return SafetyViolation::outsideScanRoot;
    const std::optional<FileStat> rootStatus = FileStat::lstat(*root);
    if (!rootStatus || rootStatus->fileID.device != status->fileID.device)
        return SafetyViolation::otherVolume;

    // The folder keeps its identity when a folder above it is moved and replaced by a link to its new place; only
    // the resolved parent tells.
    if (!resolvesToItself(PathUtil::parent(artifact.path)))
        return SafetyViolation::symlinkInPath;
    if (!PathUtil::isSameOrInside(artifact.markerDir, *root))
        return SafetyViolation::symlinkInPath;
    if (!resolvesToItself(artifact.markerDir))
        return SafetyViolation::symlinkInPath;
    return std::nullopt;
}

namespace
{

// Every look at the disk of one item, against the locations on its path.
Verdict checkOnDisk(const CleanupItem &item,
    const CleanupRule &rule,
    const std::vector<std::string> &scanRoots,
    const std::string &home)
{
    const Artifact &artifact = item.artifact;
    const std::vector<std::string> roots = resolveRoots(scanRoots);
    if (const auto violation = checkIdentity(artifact, roots))
        return {violation, {}};

    const std::optional<std::string> root = containingScanRoot(artifact.path, roots);
    if (!root)
        return {SafetyViolation::outsideScanRoot, {}};
    if (LocationPolicy::refusal(*root, home))
        return {SafetyViolation::refusedLocation, {}};

    const std::string realHome = PathUtil::resolved(home).value_or(home);
    if (LocationPolicy::isAppsOrTools(artifact.path, realHome) || LocationPolicy::isInsideAppBundle(artifact.path))
        return {SafetyViolation::appsOrTools, {}};

    // Something that cannot be listed cannot be judged by its rule either; say so rather than "no longer matches".
    if (const auto status = FileStat::lstat(artifact.path); status && status->kind == FileKind::directory) {
        if (!DirectoryReader::entryNames(artifact.path))
            return {SafetyViolation::unreadable, {}};
    }

    if (std::ranges::find(roots, artifact.path) != roots.end() || artifact.path == item.projectPath
        || artifact.path == item.scanRoot || SafetyPolicy::isProtectedName(PathUtil::lastComponent(artifact.path)))
        return {SafetyViolation::protectedPath, {}};

    if (!PathUtil::isStrictlyInside(artifact.path, item.projectPath))
        return {SafetyViolation::outsideScanRoot, {}};

    if (!RuleMatcher::matches(rule, artifact.markerDir, artifact.path))
        return {SafetyViolation::ruleNoLongerMatches, {}};

    // The scan never entered a mount, but emptying the Trash would delete whatever is mounted there.
    const std::optional<bool> holdsMount = MountTable::holdsMountPoint(artifact.path);
    if (!holdsMount)
        return {SafetyViolation::unreadable, {}};
    if (*holdsMount)
        return {SafetyViolation::containsMountPoint, {}};

    // Again, for a folder replaced while the checks above ran.
    if (const auto violation = checkIdentity(artifact, roots))
        return {violation, {}};
    return {std::nullopt, *root};
}

} // namespace

Verdict judge(const CleanupItem &item,
    const std::vector<std::string> &scanRoots,
    const std::string &home,
    UnansweredLocations &unanswered,
    std::chrono::milliseconds bound)
{
    const CleanupRule *rule = RuleCatalog::rule(item.artifact.ruleID);
    if (rule == nullptr)
        return {SafetyViolation::unknownRule, {}};

    // By the strings alone: a location that does not lie on the item's path is none of its business.
    std::vector<std::string> own;
    for (const std::string &root : scanRoots) {
        if (PathUtil::isSameOrInside(item.artifact.path, root))
            own.push_back(root);
    }
    if (std::ranges::any_of(own, [&](const std::string &root) {
            return unanswered.contains(root);
        }))
        return {SafetyViolation::locationNotAnswering, {}};

    // The thread holds copies only: it may be left waiting on a share that went away.
    const std::vector<std::optional<Verdict>> answers = DetachedThreads::callEachWithin<Verdict>(
        1,
        [item, rule, own, home](std::size_t) {
            try {
                return checkOnDisk(item, *rule, own, home);
            } catch (...) {
                // Out of memory, or of threads for a listing: the item cannot be judged, which is not a silence.
                return Verdict{SafetyViolation::unreadable, {}};
            }
        },
        bound);
    if (answers.front())
        return *answers.front();
    unanswered.insert(own.begin(), own.end());
    return {SafetyViolation::locationNotAnswering, {}};
}

std::optional<SafetyViolation> check(
    const CleanupItem &item, const std::vector<std::string> &scanRoots, const std::string &home)
{
    UnansweredLocations unanswered;
    return judge(item, scanRoots, home, unanswered).violation;
}

} // namespace SafetyGuard

} // namespace quarnel
