#pragma once

#include "core/base/StringHash.h"
#include "core/rules/Project.h"
#include "core/rules/RuleCategory.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace quarnel
{

/// One thing to clean: an artifact as the scan found it, with the project and scan location it was found in.
/// Identified by `artifact.path` in lists; equality is over every field.
struct CleanupItem {
    Artifact artifact;
    /// `Project::path` of the project that owns the artifact.
    std::string projectPath;
    /// `Project::scanRoot`: the scan location the project was found under.
    std::string scanRoot;

    bool operator==(const CleanupItem &) const = default;
};

/// What a cleanup acts on: items in plan order, which is also the order of the outcomes.
struct CleanupPlan {
    std::vector<CleanupItem> items;

    bool operator==(const CleanupPlan &) const = default;

    /// The reclaimable bytes of every item; an artifact that was not sized counts 0. A plain sum: the values are
    /// allocation sizes of folders on one disk.
    std::int64_t totalBytes() const;

    bool isEmpty() const { return items.empty(); }
};

/// Turns checked artifacts into a plan. Pure; no state.
namespace CleanupPlanner
{

/// The artifacts whose path is in `selected` and whose rule category is in `categories`: the projects in list
/// order, each project's artifacts in its own (path) order, whatever the order of the selection. Selected paths
/// that belong to no given project, or whose category is not enabled, are left out without notice.
CleanupPlan plan(
    const StringSet &selected, const std::vector<Project> &projects, const std::set<RuleCategory> &categories);

/// Every artifact of `project` whose rule category is in `categories`, for cleaning one whole project.
CleanupPlan plan(const Project &project, const std::set<RuleCategory> &categories);

} // namespace CleanupPlanner

} // namespace quarnel
