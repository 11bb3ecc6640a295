/*
 * Repeats discovery and sizing for chosen project folders instead of whole scan locations.
 * `withoutNested` reduces the targets to separate folders, so that `measure` does not walk the
 * same folder twice when given its result. `measure` then discovers and sizes the projects of one
 * target after another, and gives either a result for all targets or none.
 */
#include "app/model/ProjectRemeasure.h"

#include "core/base/PathUtil.h"
#include "core/scan/ProjectDiscovery.h"
#include "core/scan/Scanner.h"

#include <algorithm>
#include <utility>

namespace quarnel::ProjectRemeasure
{

// The targets /a, /a/b and /a become a single /a: the second lies inside another, the third is
// already kept.
std::vector<Target> withoutNested(std::vector<Target> targets)
{
    std::vector<Target> kept;
    for (Target &target : targets) {
        const bool covered = std::ranges::any_of(targets, [&](const Target &other) {
            return !other.path.empty() && PathUtil::isStrictlyInside(target.path, other.path);
        });
        const bool repeated = std::ranges::any_of(kept, [&](const Target &other) {
            return other.path == target.path;
        });
        // Copied rather than moved, because later rounds still compare against the whole of
        // `targets`.
        if (!covered && !repeated)
            kept.push_back(target);
    }
    return kept;
}

std::optional<std::vector<Measured>> measure(const std::vector<Target> &targets,
    const std::vector<std::string> &ignoredPaths,
    const std::vector<std::string> &excludedPaths,
    std::stop_token stop)
{
    const std::vector<std::string> ignored = PathUtil::resolvedOrAsGiven(ignoredPaths);
    const std::vector<std::string> excluded = PathUtil::resolvedOrAsGiven(excludedPaths);
    std::vector<Measured> measured;
    measured.reserve(targets.size());
    for (const Target &target : targets) {
        // A project is anchored at its own folder, so a walk from there decides every folder below it as the
        // walk of its scan location does.
        const ProjectDiscovery discovery{target.path, ignored, excluded, {}, 1};
        std::optional<ProjectDiscovery::Result> found = discovery.run(stop);
        // A stop drops the targets already measured too, so a caller never takes a partial list
        // for a full one.
        if (!found)
            return std::nullopt;
        Measured folder{target.path, {}};
        folder.projects.reserve(found->projects.size());
        for (Project &project : found->projects) {
            // The walk started at the project's folder, so the real scan location has to be put
            // back from the target.
            project.scanRoot = target.scanRoot;
            std::optional<Project> sized = Scanner::sizeProject(std::move(project), stop);
            if (!sized)
                return std::nullopt;
            folder.projects.push_back(std::move(*sized));
        }
        // Added even without projects, so the caller can tell that nothing is left in that folder.
        measured.push_back(std::move(folder));
    }
    return measured;
}

} // namespace quarnel::ProjectRemeasure
