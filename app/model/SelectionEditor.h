// What the scans, the cleanup flow and the model's owner change in the selection.
#pragma once

#include "core/base/StringHash.h"
#include "core/rules/Project.h"

#include <functional>
#include <vector>

namespace quarnel
{

/// The selection's writing side beyond what the windows do, given at construction to the parts that follow the
/// projects with it (`BrowseModel` is it). GUI thread only.
class SelectionEditor
{
public:
    /// An in-place change: notifies whatever `edit` did.
    virtual void editSelectedArtifacts(const std::function<void(StringSet &)> &edit) = 0;

    /// The selection without the paths that are not artifacts of `projects`.
    virtual void pruneSelection(const std::vector<Project> &projects) = 0;

protected:
    ~SelectionEditor() = default;
};

} // namespace quarnel
